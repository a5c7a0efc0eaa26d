# Closing the window during a long command: the time until the port is free again.
qb_add_bench(long_command_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/long_command_bench.cpp
  LIBS qb_console qb_emulator qb_testing)
