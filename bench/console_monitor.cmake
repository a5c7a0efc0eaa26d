# The serial port's open/close cycle and the line-event monitor: leaks over 10,000 cycles,
# the stop hand-shake's latency, and the CPU an idle monitor costs.
qb_add_bench(console_monitor_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_monitor_bench.cpp
  LIBS qb_console qb_emulator qb_testing)
