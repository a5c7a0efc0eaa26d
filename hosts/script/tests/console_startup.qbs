# The test console's start-up state on the NT family, and the port list driving the driver name.
start test
show 1005
show 1007
show 1008
show 1009
show 1012
show 1015
show 1049
show 1063
show 1016
show 1050
show 1054
show 1061
show 1064
show 1062
show 1068
show 1069
show 1001
show 1002
select 1005 COM12
show 1016
select 1005 
show 1005
show 1016
