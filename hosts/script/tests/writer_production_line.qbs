# One chip of a production line (see the README): turn the serial number on, write the chip's
# serial number, read it back; every step checked, so a failing chip ends the run with status 1.
start Kilnmark
click 1006
show 1006
expect ~^show\| 1006 .* check=1
type 1017 00001000
click 1004
expect ~^box\| Notification\| information\| Write EEPROM successfully!
click 1003
expect box| Notification| information| Read EEPROM successfully!
show 1017
expect ~^show\| 1017 text="00001000"
close
