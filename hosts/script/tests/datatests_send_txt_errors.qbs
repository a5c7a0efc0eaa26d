# A blank in a value's place stops sending before its line; the lines before it stay sent.
start test
# The plug goes in after the open, so that its line changes come as one event.
device COM3 plug none
click 1003
device COM3 plug loopback
click 1043
wait 20
set 1015 64
click 1014
