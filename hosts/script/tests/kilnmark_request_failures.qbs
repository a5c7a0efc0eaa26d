# Failing requests. A failed write request, and a write whose read-back fails, report their
# failure alone: no success message, and the serial number does not count up. A failed read
# leaves the form as it was. A failed reset reports under the title Notification.
start Kilnmark
click 1006
type 1017 00000005
device COM3 fail IOCTL_BRIDGE_EEPROM_WRITE 1
click 1004
show 1017
device COM3 fail IOCTL_BRIDGE_EEPROM_READ 1
click 1004
show 1017
click 1004
show 1017
device COM3 eeprom 0x02 99 99
type 1000 ABCD
device COM3 fail IOCTL_BRIDGE_EEPROM_READ 1
click 1003
show 1000
show 1017
device COM3 fail IOCTL_BRIDGE_EEPROM_WRITE 1
click 1005
click 1003
show 1000
