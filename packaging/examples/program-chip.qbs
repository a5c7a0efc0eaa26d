start Kilnmark
click 1006
show 1006
expect ~^show\| 1006 .* check=1
type 1017 @SERIAL@
click 1004
expect ~^box\| Notification\| information\| Write EEPROM successfully!
click 1003
expect box| Notification| information| Read EEPROM successfully!
show 1017
expect ~^show\| 1017 text="@SERIAL@"
close
