# The tty serial backend over a pseudo-terminal: 16 MiB moved with the bounded write and the
# immediate read against a plain write/read loop, the CPU an idle open port costs, and how
# soon closing ends a pending line-event wait.
qb_add_bench(posix_serial_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/posix_serial_bench.cpp
  LIBS qb_posix_serial)
