# Without DATA.TXT in the home directory Send TXT reports it and sends nothing.
start test
# The plug goes in after the open, so that its line changes come as one event.
device COM3 plug none
click 1003
device COM3 plug loopback
click 1043
wait 20
click 1014
