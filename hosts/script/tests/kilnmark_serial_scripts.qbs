# Serial numbers beyond ASCII: what the form shows is written unit for unit and reads back the
# same; typing stops at 8 UTF-16 code units (a character beyond U+FFFF takes two); a read
# shows every unit the chip holds; a text that does not fit is refused before anything is
# written.
start Kilnmark
click 1006
type 1017 1äöüßÄÖÜ
show 1017
click 1004
device COM3 dump eeprom
click 1003
show 1017
type 1017 1中文字
click 1004
click 1003
show 1017
type 1017 1😀😀😀😀😀😀😀
show 1017
click 1004
device COM3 dump eeprom
click 1003
show 1017
device COM3 eeprom 0x0C C4 00 D6 00 DC 00 DF 00 C4 00 D6 00 DC 00 DF 00 00 00
click 1003
show 1017
# Nine units and no terminator: all are shown, and writing them back is refused.
device COM3 eeprom 0x0C 31 00 C4 00 D6 00 DC 00 DF 00 C4 00 D6 00 DC 00 DF 00
click 1003
show 1017
click 1004
device COM3 dump eeprom
