# EEPROM byte commands and the two GP pins on the NT family.
start test
# Without a driver: Output Enable and Get refuse, the others fail their request.
click 1066
show 1066
show 1068
click 1071
type 1038 10
type 1039 5A
click 1040
click 1041
click 1042
device COM3 plug none
click 1003
# Write takes the offset's low 8 bits, R. Data its low 16 bits.
type 1038 1FF
click 1040
click 1041
type 1038 FF
click 1041
type 1038 0x10
type 1039 -1
click 1040
click 1042
click 1041
click 1042
type 1038 
click 1040
click 1041
click 1042
type 1038 zz
type 1039 
click 1040
click 1042
# GP0: the pull-up reads 1 while the output is off; Set works only once it is on.
click 1067
click 1068
click 1066
show 1066
show 1068
show 1069
click 1068
type 1069 0
click 1068
click 1067
type 1069 256
click 1068
click 1067
click 1066
click 1067
show 1068
# GP1: a failing output request keeps the new state.
device COM3 fail IOCTL_BRIDGE_GP1_OUTPUT_ENABLE
click 1070
show 1070
show 1072
device COM3 fail IOCTL_BRIDGE_GP1_GET
click 1071
type 1073 1
click 1072
# The state outlives the driver: Set stays enabled and now fails.
click 1006
show 1072
click 1072
close
