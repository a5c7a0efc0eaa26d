# A regular expression that matches no line stops the script with status 1; the message shows
# the last 20 lines it saw and how many were printed.
start test
click 1003
click 1019
expect ~^1002\| idProduct: 0x7141$
close
