# Port settings: set and get round trips, the stop-bit code rules with 5 data bits, the
# refused combinations, and what the emulated UART itself refuses.
start test
click 1010
click 1011
device COM3 plug none
click 1003
click 1011
type 1012 9600abc
select 1007 7
select 1008 2
select 1009 Even
click 1010
click 1011
# Get lists the port and leaves the lists as they are.
show 1012
show 1007
show 1008
show 1009
# 1.5 stop bits only with 5 data bits, 2 stop bits never with 5: refused before writing.
select 1008 1.5
click 1010
select 1007 5
select 1008 2
click 1010
click 1011
# With 5 data bits "1" is written as code 1 and listed back as "1".
select 1008 1
type 1012  4800
select 1009 Space
click 1010
click 1011
# "1.5" with 5 data bits is written as code 2 and listed back as "1.5".
select 1008 1.5
click 1010
click 1011
# 16 data bits are written as they stand; the UART takes 5 to 8.
select 1007 16
select 1008 1
click 1010
# A rate of letters reads as 0.
select 1007 8
type 1012 fast
click 1010
type 1012 6000000
select 1009 Mark
click 1010
click 1011
click 1006
click 1010
click 1011
