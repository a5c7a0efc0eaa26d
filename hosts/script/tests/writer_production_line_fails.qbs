# A chip whose EEPROM write fails stops the production line: the writer says so in its box,
# the expect after it finds no success, and the run ends with status 1 before the read-back.
start Kilnmark
device COM3 fail IOCTL_BRIDGE_EEPROM_WRITE
click 1006
show 1006
expect ~^show\| 1006 .* check=1
type 1017 00001001
click 1004
expect ~^box\| Notification\| information\| Write EEPROM successfully!
click 1003
expect box| Notification| information| Read EEPROM successfully!
show 1017
expect ~^show\| 1017 text="00001001"
close
