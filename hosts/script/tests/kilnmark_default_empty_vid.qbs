# A defaults file whose VendorID is present but empty starts the form with an empty vendor
# ID, and "Writer &Default " stops before the device with "Please fill in VID & PID".
start Kilnmark
show 1000
show 1001
type 1000 1234
click 1025
show 1000
device COM3 dump eeprom
