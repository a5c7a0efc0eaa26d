# Send TXT sends DATA.TXT from the home directory line by line; the loop-back brings the
# bytes back for Read Data.
start test
click 1043
click 1003
click 1043
wait 20
set 1015 64
click 1014
