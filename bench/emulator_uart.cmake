qb_add_bench(emulator_uart_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulator_uart_bench.cpp
  LIBS qb_emulator)
