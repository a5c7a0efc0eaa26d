# The form after start takes Kilnmark.ini from the working directory; the serial number
# switch stays off whatever the file holds, and a nine-character serial number keeps eight.
start Kilnmark
show 1000
show 1001
show 1002
show 1006
show 1017
show 1015
show 1008
show 1012
show 1018
show 1020
show 1021
show 1022
show 1023
show 1024
show 2002
show 2008
show 2009
show 2016
