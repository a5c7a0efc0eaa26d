# The loop check on the emulated bridge: a pass, no plug, a low rate where the block comes
# back late, and counts that are refused.
start test
# The plug goes in after the open, so that its line changes come as one event.
click 1048
device COM3 plug none
click 1003
device COM3 plug loopback
set 1049 3
click 1048
set 1049 0
click 1048
set 1015 10
set 1049 1
device COM3 plug none
click 1048
device COM3 plug loopback
wait 10
select 1012 9600
click 1010
set 1015 110
set 1049 2
click 1048
wait 1000
set 1015 1024
click 1014
set 1015 -5
click 1048
set 1015 4
set 1049 -1
click 1048
