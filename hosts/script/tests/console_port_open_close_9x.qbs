# args: --family 9x
# Opening and closing COM3 on the Windows 95/98/Me family: the driver is a handle of its own on
# the device named in "Driver Name", reached only through the device map.
start test
device COM3 plug none
show 1016
click 1003
# Open Drv again lets the first handle go before it opens anew.
click 1017
click 1006
click 1018
# A typed name that is not in the device map never opens, whatever it looks like.
type 1016 /dev/null
click 1017
type 1016 ..\USBCOM-1
click 1017
type 1016 \\.\USBCOM-1
click 1017
type 1016 
click 1017
type 1016 usbcom-1
click 1017
click 1018
# The COM port itself, open exclusively, cannot be the driver: the port stays open.
type 1016 COM3
click 1003
click 1006
type 1016 USBCOM-1
click 1003
close
