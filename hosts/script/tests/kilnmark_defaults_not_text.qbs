# Kilnmark.ini in a code page other than UTF-8 and without a byte-order mark cannot be read as
# text: one box at start with the form left empty, one box at each "Writer &Default ", and
# nothing is written.
start Kilnmark
show 1000
show 1017
click 1025
device COM3 dump eeprom
