# On the NT family only COM1 to COM10 are probed: a bridge on COM12 is never found, and the
# status bar's reason names what was probed.
start Kilnmark
click 1003
show status
click 1004
device COM12 dump eeprom
