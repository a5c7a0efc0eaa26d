# Write Data and Read Data over the emulated loop-back: patterns, counts and refusals.
start test
# The plug goes in after the open, so that its line changes come as one event.
click 1013
click 1014
device COM3 plug none
click 1003
device COM3 plug loopback
set 1015 
click 1013
click 1014
set 1015 4
click 1050
click 1013
click 1013
wait 10
click 1014
set 1015 16
click 1014
click 1050
click 1064
type 1063 1ff
set 1015 3
click 1013
wait 10
click 1014
click 1064
set 1015 12ab
click 1013
wait 10
set 1015 512
click 1014
set 1015 -1
click 1013
click 1014
set 1015 1048577
click 1013
set 1015 0
click 1013
click 1014
