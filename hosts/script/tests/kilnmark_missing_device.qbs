# A bridge unplugged after it was found: every command reports the missing cable at the
# open and sends nothing; once replugged, the same port serves again.
start Kilnmark
click 1003
device COM3 unplug
type 1000 5555
click 1003
click 1004
click 1005
click 1025
device COM3 replug
device COM3 dump eeprom
click 1005
