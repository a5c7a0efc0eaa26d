# The status bar through show status: the chosen port while closed, its settings once open,
# and a failed open's reason next to it.
start test
show status
click 1003
show status
select 1005 COM4
click 1003
show status
close
