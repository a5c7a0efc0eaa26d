# On the NT family only COM1 to COM10 are probed: a bridge on COM12 is never found.
start Kilnmark
click 1003
click 1004
device COM12 dump eeprom
