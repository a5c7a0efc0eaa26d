# Writes with the serial number switch on: texts that read as zero are refused before
# anything is written; 1 is written as one character and counts up to 00000002; FFFFFFFF
# wraps to 00000000, which the next write refuses.
start Kilnmark
device COM3 eeprom 0x0B 69 35 00 00 00
click 1006
type 1017 0
click 1004
type 1017 00000000
click 1004
type 1017 XYZ
click 1004
type 1017 
click 1004
show 1017
click 1003
show 1017
type 1017 1
click 1004
show 1017
device COM3 dump eeprom
type 1017 FFFFFFFF
click 1004
show 1017
click 1004
show 1017
click 1003
show 1017
