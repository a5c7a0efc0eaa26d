# Kilnmark.ini saved as UTF-16LE with its byte-order mark (VendorID=1A2B, ProductID=5566,
# DCR2=C5, SerialNumber=1中文字ÄÖÜß) is read as written, and "Writer &Default " writes it.
start Kilnmark
show 1000
show 1001
show 1017
show 1018
click 1006
click 1025
show 1017
device COM3 dump eeprom
click 1003
show 1017
