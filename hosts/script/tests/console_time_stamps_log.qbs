# Time stamps and the live log from the pane menu (32773 "Time Stamps", 32774 "Log to File...")
# and the log command. Under the virtual clock the times count from 00:00:00.000.
start test
click 1010
wait 1500
# Stamps show on the line already there (Copy, 57634) and on new ones.
context 1001 32773
click 1010
context 1001 57634
# A log runs from here; the status bar says where it goes.
log pane.log
show status
click 1003
wait 250
device COM3 error framing
log off
show status
# A folder that is not there: reported, no log runs, the console goes on.
log missing/pane.log
show status
# The menu item asks for a file, and stops the log when chosen again.
savefile chosen.log
context 1002 32774
show status
click 1006
context 1002 32774
show status
context 1001 32773
click 1010
