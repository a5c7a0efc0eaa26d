# The vendor pair, the line control state and the feature value on the NT family, where the
# requests travel on the COM port's own handle.
start test
click 1017
type 1036 1
click 1037
click 1046
click 1047
type 1022 80
click 1024
click 1033
device COM3 plug none
click 1003
click 1017
# Vendor Set: a command below 0x80 needs a parameter; fields are read as strtol reads them.
type 1022 7F
click 1024
type 1022 -5
click 1024
type 1023 1
click 1024
type 1022 0x1A
type 1023 3
click 1024
click 1025
show 1002
type 1022 1A2B3
click 1024
type 1022 XYZ
click 1024
type 1022 
click 1024
click 1025
# Set Line drives DTR and RTS; the loop-back plug echoes them.
type 1032 
click 1033
device COM3 plug loopback
type 1032 0
click 1033
type 1032 -1
click 1033
# Features: only remote wake-up (1) is taken; it shows as bit 1 of the status word.
type 1036 
click 1037
type 1036 12345
click 1037
type 1036 1
click 1037
click 1046
click 1047
click 1046
device COM3 fail IOCTL_BRIDGE_GET_FEATURE
click 1046
click 1046
device COM3 fail IOCTL_BRIDGE_VENDOR_GET
type 1022 1A
click 1025
# Close Drv only forgets the borrowed handle: the port stays open.
click 1018
click 1046
click 1011
device COM3 plug none
click 1006
