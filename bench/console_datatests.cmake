# The serial data tests: CPU spent while "Send TXT" and the loop check wait, and the loop
# check's cycle time on the emulated loop-back.
qb_add_bench(console_datatests_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_datatests.cpp
  LIBS qb_console qb_emulator qb_testing)
