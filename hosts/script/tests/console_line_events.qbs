# Line events the emulated chip signals reach the pane right after the command that caused
# them. With no plug, raising DTR and RTS at open changes no input, so only the script's
# own changes are reported.
start test
device COM3 plug none
click 1003
device COM3 lines CTS=1
device COM3 lines DSR=1 DCD=1
device COM3 break
device COM3 error parity
device COM3 lines RI=1
device COM3 lines RI=0 CTS=0
click 1006
# With the port closed nothing is reported.
device COM3 break
