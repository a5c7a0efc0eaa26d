# EEPROM preloads, failing requests and the dump, seen through the writer; writing bytes past
# the end of the EEPROM is a script error.
start Kilnmark
device COM3 eeprom 0x20 AA bb
device COM3 eeprom 254 01 02
device COM3 fail IOCTL_BRIDGE_EEPROM_READ
click 1003
click 1003
device USBCOM-1 dump eeprom
device COM3 eeprom 255 01 02
