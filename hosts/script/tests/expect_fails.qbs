# An expect that finds no line stops the script with status 1: the commands after it do not
# run, the dialog is cancelled, and standard error names the line and the lines it saw.
start test
click 1003
expect 1001| SET DTR
expect 1001| OPEN COM3 port Successfully!
click 1019
