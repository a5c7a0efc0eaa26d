# args: --family 9x
# On the 9x family the writer opens the bridge driver's device \\.\USBCOM-1, which reaches
# the chip of COM3.
start Kilnmark
type 1000 0009
click 1004
device COM3 dump eeprom
device COM3 eeprom 0x02 34 12
click 1003
show 1000
