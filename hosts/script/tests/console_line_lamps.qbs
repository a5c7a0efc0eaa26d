# The status bar's lamps and the last line event's detail, driven by the emulated chip: each
# input line up and down, each kind of line error and a break, the DTR and RTS commands and a
# handshake mode that moves them; all dark once the port is closed. The pane lines stay
# as they are.
start test
device COM3 plug none
click 1003
show status
device COM3 lines CTS=1
show status
device COM3 lines CTS=0
show status
device COM3 lines DSR=1
show status
device COM3 lines DSR=0
show status
device COM3 lines DCD=1
show status
device COM3 lines DCD=0
show status
device COM3 lines RI=1
show status
device COM3 lines RI=0
show status
device COM3 error framing
show status
device COM3 error parity
show status
device COM3 error overrun
show status
device COM3 break
show status
# Two changes the monitor takes in one wait are told together, in the pane's order.
device COM3 lines RI=1 CTS=1 DCD=1
show status
click 1054
show status
click 1055
show status
click 1054
show status
# Hardware flow control hands DTR and RTS to the handshake, which raises both.
click 1059
show status
click 1006
show status
# A closed port reports nothing and stays dark.
device COM3 lines CTS=0
show status
# A new open starts without the old port's detail.
click 1003
show status
close
