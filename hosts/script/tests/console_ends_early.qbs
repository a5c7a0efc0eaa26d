# The dialog ends before the script does: the status is still 0, and wait may follow.
start test
click 1010
key escape
wait 1000
