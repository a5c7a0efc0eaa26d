# "Writer &Default " loads Kilnmark.ini and writes it. With the serial number switch on, it
# writes the file's serial number every time while the field shows the successor; "&Write
# EEPROM" then writes the successor shown.
start Kilnmark
click 1006
type 1000 FFFF
click 1008
click 1025
show 1000
show 1009
show 1017
device COM3 dump eeprom
click 1025
show 1017
device COM3 dump eeprom
click 1004
show 1017
device COM3 dump eeprom
