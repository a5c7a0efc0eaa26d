# Without DATA.TXT in the home directory Send TXT reports it and sends nothing.
start test
click 1003
click 1043
wait 20
click 1014
