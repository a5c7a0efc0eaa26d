# Send TXT sends DATA.TXT from the home directory line by line; the loop-back brings the
# bytes back for Read Data.
start test
# The plug goes in after the open, so that its line changes come as one event.
click 1043
device COM3 plug none
click 1003
device COM3 plug loopback
click 1043
wait 20
set 1015 64
click 1014
