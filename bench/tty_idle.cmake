# The CPU an open tty costs while nothing happens, with the port opened by the console's own
# "&Open" (so its line-event monitor waits as it does for a person).
qb_add_bench(tty_idle_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tty_idle_bench.cpp
  LIBS qb_console qb_posix_serial qb_testing)
