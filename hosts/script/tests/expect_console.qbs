# expect passes on a line printed after the one the last expect matched, whole or by a
# regular expression searched for in it; expects in a row check lines in their order, also
# once the dialog has ended.
start test
click 1003
expect 1001| OPEN COM3 port Successfully!
expect ~^1001\| (SET|CLR) RTS$
click 1019
expect ~idVendor: 0x[0-9A-F]+
expect ~idProduct: 0x7140
close
device COM3 dump eeprom
expect ~^eeprom\| 0000: 3C 0E
