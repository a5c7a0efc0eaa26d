# args: --family 9x
# On the 9x family a missing bridge driver device shows only at the open, though COM3 holds
# a bridge.
start Kilnmark
click 1003
click 1005
