# The pane context menu clears only the pane under it; "Clear All" clears both.
start test
click 1010
click 1013
show 1001
# Over the Result pane: only that pane is emptied.
context 1002 32771
show 1001
# Over another control no menu appears, so nothing is cleared.
context 1005 32771
show 1001
context 1001 32771
show 1001
click 1010
click 1065
show 1001
show 1002
