# A write longer than the loop-back plug's receive buffer overruns it while the write is
# still sending. The clock moves in the write's own sleeps, and after each of them the
# monitor takes that stretch's errors, so the number of error lines is the same every run.
start test
click 1003
set 1015 25000
click 1013
wait 3000
click 1006
