# Memory of the console's panes: bytes per line, 5M lines and "Clear All", and a 6 Mbit/s
# stream read with "&Read Data".
qb_add_bench(pane_memory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pane_memory.cpp
  LIBS qb_console qb_testing)
