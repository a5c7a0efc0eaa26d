# A production line on the ledger (see the README): the serial comes from the ledger, which
# Kilnmark.ini's [Ledger] section makes with a range of two; the third chip finds the range used
# up, gets an error box and is not written.
start Kilnmark
click 1006
show 1017
click 1004
expect ~^box\| Notification\| information\| Write EEPROM successfully!
click 1003
expect box| Notification| information| Read EEPROM successfully!
show 1017
click 1004
show 1017
type 1017 00009999
click 1004
click 1003
show 1017
close
