# On the NT family the writer takes the first of COM1 to COM10 that answers the descriptor
# request: with bridges on COM2 and COM5 the write goes to COM2; once COM2 is gone, to COM5.
start Kilnmark
type 1000 0002
click 1004
device COM2 dump eeprom
device COM5 dump eeprom
device COM2 unplug
type 1000 0005
click 1004
device COM5 dump eeprom
