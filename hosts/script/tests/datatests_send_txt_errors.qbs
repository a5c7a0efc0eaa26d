# A blank in a value's place stops sending before its line; the lines before it stay sent.
start test
click 1003
click 1043
wait 20
set 1015 64
click 1014
