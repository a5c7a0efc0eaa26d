# qb_add_test(NAME SOURCES ... LIBS ...): one GoogleTest executable, its cases run by CTest.
function(qb_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Tests never touch the user's own configuration or state: each test process gets the
  # build tree's sandbox; fixtures that need isolation from each other make their own.
  set(sandbox ${CMAKE_BINARY_DIR}/sandbox)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
    "HOME=${sandbox}/home;XDG_CONFIG_HOME=${sandbox}/config;XDG_STATE_HOME=${sandbox}/state")
endfunction()

# qb_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program (not run by CTest).
function(qb_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
