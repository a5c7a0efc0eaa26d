# file: packaging/examples/Kilnmark.ini Kilnmark.ini
# The package's example defaults file fills the writer's form at start.
start Kilnmark
show 1000
show 1001
show 1002
show 1006
show 1017
show 1007
show 1015
show 1016
show 1020
show 1024
close
