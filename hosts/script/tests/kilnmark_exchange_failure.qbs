# A field the form cannot take stops the write: the framework's warning and nothing more; no
# device is opened, the chip keeps its image and the serial number is not counted up.
# Kilnmark.ini holds VendorID=12345 and ProductID=ABCDE678.
start Kilnmark
show 1000
show 1001
click 1006
click 1025
show 1017
# Typed over its limit by the program's own route, with the product ID typed afresh.
set 1000 98765
type 1001 5555
click 1004
show 1017
set 1017 123456789
type 1000 8765
click 1004
show 1017
device COM3 dump eeprom
# Once every field fits, the form is written as it shows.
type 1017 00000041
click 1004
show 1000
show 1001
show 1017
device COM3 dump eeprom
