# A bad line ends the run with status 2; the lines before it have run.
start test
click 1010
select 1005 COM99
click 1013
