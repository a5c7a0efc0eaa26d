# A vendor ID, product ID or release number that is not one to four hexadecimal digits is
# refused with a box naming the field, and nothing is written: the product ID 1234 that every
# refused write carries never reaches the chip until a good form is written. "Writer Default"
# refuses the defaults file's product ID 12G4 in the same way.
start Kilnmark
type 1001 1234
type 1000 zzg9
click 1004
type 1000 12G4
click 1004
type 1000 0x1A
click 1004
type 1000  1A
click 1004
type 1000 -1
click 1004
type 1000 0E3C
type 1001 7G40
click 1004
type 1001 71 0
click 1004
type 1001 1234
type 1002 03.0
click 1004
type 1002 Q
click 1004
click 1025
device COM3 dump eeprom
type 1001 1234
type 1002 0300
click 1004
device COM3 dump eeprom
