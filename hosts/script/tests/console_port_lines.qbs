# DTR, RTS and the three flow-control modes, and the monitor's lines for the modem lines,
# breaks and line errors; the pane context menu clears the monitor's lines like any other.
start test
click 1054
click 1054
click 1055
click 1060
show 1054
show 1060
device COM3 plug none
click 1003
show 1060
show 1061
# The loop-back plug brings RTS back as CTS and DTR as DSR and DCD.
device COM3 plug loopback
click 1054
click 1055
click 1054
click 1055
show 1054
show 1055
# Flow control: the handshake hands DTR and RTS to the chip; the disable codes hold them low.
click 1059
click 1060
click 1061
show 1059
show 1060
show 1061
click 1054
click 1055
# The far end drives the lines once the plug is off.
device COM3 plug none
device COM3 lines CTS=1 DSR=0 DCD=0 RI=0
device COM3 lines CTS=1 DSR=1 DCD=1 RI=1
device COM3 lines RI=0
device COM3 break
device COM3 error framing
device COM3 error parity
device COM3 error overrun
context 1001 32771
show 1001
device COM3 lines CTS=0
context 1002 32771
show 1001
click 1006
show 1054
show 1055
show 1059
show 1060
show 1061
