# args: --family 9x
# On the 9x family the driver name stays the bridge driver's device whatever port is chosen.
start test
show 1016
select 1005 COM5
show 1005
show 1016
