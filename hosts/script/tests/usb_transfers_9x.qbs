# args: --family 9x
# Interrupt and bulk transfers on the Windows 95/98/Me family, through the driver's own device:
# bulk bytes written go round the loop-back plug and are read back.
start test
click 1026
type 1029 FE
type 1030 4
click 1027
click 1017
click 1026
click 1031
click 1027
wait 50
type 1030 64
click 1028
click 1028
# Increment off repeats the byte; only the low 8 bits of Data count.
click 1031
type 1029 1A5
type 1030 3
click 1027
wait 50
click 1028
# Empty fields: Data is looked at before Len; Read Bulk never reads Data.
type 1029 
click 1027
type 1029 41
type 1030 
click 1027
click 1028
# A count the field cannot hold by typing is refused, never allocated.
set 1030 -1
click 1027
set 1030 99999999999
click 1028
set 1030 65537
click 1028
type 1030 0
click 1027
click 1028
device COM3 fail IOCTL_BRIDGE_WRITE_BULK
click 1027
device COM3 fail IOCTL_BRIDGE_READ_BULK
click 1028
click 1018
close
