# The dialog ends before the script does: the status is still 0, and wait may follow.
start test
click 1010
close
wait 1000
