# The descriptor viewer on the NT family, where the requests travel on the COM port's handle:
# device, configuration (plain and with the functional block) and string descriptors 0 to 3.
start test
click 1019
click 1020
click 1021
device COM3 plug none
click 1003
click 1019
click 1020
device COM3 layout functional
click 1020
click 1021
# A failing request lists nothing and reports once; the next press works again.
device COM3 fail IOCTL_BRIDGE_GET_DEVICE_DESCRIPTOR
click 1019
device COM3 fail IOCTL_BRIDGE_GET_CONFIG_DESCRIPTOR
click 1020
device COM3 fail IOCTL_BRIDGE_GET_STRING_DESCRIPTOR
click 1021
click 1006
click 1019
close
