# The time from a signal to qbscript's exit while Send TXT runs on the emulated chip.
qb_add_bench(signal_exit_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/signal_exit_bench.cpp
  LIBS qb_testing)
if(TARGET signal_exit_bench)
  target_compile_definitions(signal_exit_bench PRIVATE QBSCRIPT_PATH="$<TARGET_FILE:qbscript>")
  add_dependencies(signal_exit_bench qbscript)
endif()
