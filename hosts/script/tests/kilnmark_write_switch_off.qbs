# A write with the serial number switch off writes the form with zeros from the serial flag
# on and leaves the serial number text alone; vendor and product ID 0 are accepted, an
# empty release number is written as 0000, an empty vendor or product ID is refused, and
# so is the vendor ID 12G4, which is no hexadecimal number (kilnmark_bad_hex has more).
start Kilnmark
device COM3 eeprom 0x0B 69 39 00 39 00
click 1008
click 1013
click 1015
click 1018
click 1020
click 1022
type 1000 0
type 1001 0
type 1002 
click 1004
show 1017
device COM3 dump eeprom
type 1000 
click 1004
type 1001 
click 1004
type 1000 12G4
type 1001 7140
click 1004
device COM3 dump eeprom
