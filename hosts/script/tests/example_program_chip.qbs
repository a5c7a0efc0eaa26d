# file: packaging/examples/program-chip.qbs program-chip.qbs @SERIAL@=00001000
# runs: program-chip.qbs
# The package's example production-line script, for one chip with its serial number put in.
