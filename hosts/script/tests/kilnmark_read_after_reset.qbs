# Read fills the form from the chip's factory image; after a reset the next read finds no
# image and leaves the form as it was; a write makes it readable again.
start Kilnmark
type 1000 1111
click 1003
show 1000
show 1006
show 1017
click 1005
device COM3 dump eeprom
type 1000 2222
click 1003
show 1000
click 1004
click 1003
show 1000
device COM3 eeprom 0x0B 69 41 00 42 00 00 00
click 1003
show 1006
show 1017
device COM3 eeprom 0x0B 68
click 1003
show 1006
show 1017
