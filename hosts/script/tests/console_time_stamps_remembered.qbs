# "time-stamps = yes" in the settings file: the panes show times from the start.
start test
wait 2
click 1010
