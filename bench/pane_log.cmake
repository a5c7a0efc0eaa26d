# The live log's cost on the UI thread: a pane line appended with and without a log running.
qb_add_bench(pane_log_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pane_log_bench.cpp
  LIBS qb_dialog)
