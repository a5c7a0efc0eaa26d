# Opening and closing COM3 on the NT family: the preparation lines and buttons, a second open,
# the failures, and closing the dialog with the port open. No plug is on the cable, so no
# line changes while the monitor starts.
start test
device COM3 plug none
click 1006
click 1003
show 1054
show 1055
show 1059
show 1060
show 1061
# A second open closes first, with all its lines.
click 1003
click 1006
show 1054
show 1055
show 1061
click 1006
# Ports that do not open give one line and prepare nothing.
click 1060
select 1005 COM9
click 1003
select 1005 COM12
click 1003
select 1005 
click 1003
show 1060
show 1061
# Closing the dialog with the port open adds no line.
select 1005 COM3
click 1003
close
