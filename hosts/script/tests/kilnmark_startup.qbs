# The writer's form after start without a defaults file: the built-in values, the serial
# number switch off; the switch enables the serial number edit and goes off again.
start Kilnmark
show 1000
show 1001
show 1002
show 1006
show 1017
show 1014
show 1015
show 1007
show 1008
show 1009
show 1010
show 1011
show 1012
show 1013
show 1016
show 1018
show 1020
show 1021
show 1022
show 1023
show 1024
show 2000
show 2018
show 2023
click 1006
show 1006
show 1017
click 1006
show 1006
show 1017
type 1000 abcdef
show 1000
click 1
