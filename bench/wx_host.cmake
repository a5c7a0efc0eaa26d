# The desktop host's figures, run under a virtual X server (not by CTest):
#   xvfb-run -a -s "-screen 0 1280x1024x24" <build>/bin/wx_host_bench
find_package(X11)
if(TARGET qb_wx_host AND X11_FOUND)
  add_executable(wx_host_bench ${CMAKE_CURRENT_LIST_DIR}/wx_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wx_host_startup.cpp)
  qb_mark_test_target(wx_host_bench)
  target_link_libraries(wx_host_bench PRIVATE qb_wx_host qb_console qb_writer qb_emulator
    X11::X11 ${CMAKE_DL_LIBS})
endif()

# Time to the first painted window of any X program, for side-by-side start-up figures
# (bench/report): first_paint PROGRAM [ARG...]
if(X11_FOUND)
  add_executable(first_paint ${CMAKE_CURRENT_LIST_DIR}/first_paint.cpp)
  qb_mark_test_target(first_paint)
  target_link_libraries(first_paint PRIVATE X11::X11)
endif()

# Full-window paints in a program's first second on the screen (bench/report):
#   startup_paints [test|Kilnmark]
if(TARGET qb_wx_host)
  add_executable(startup_paints ${CMAKE_CURRENT_LIST_DIR}/startup_paints.cpp)
  qb_mark_test_target(startup_paints)
  target_link_libraries(startup_paints PRIVATE qb_wx_gui_test_support qb_console qb_writer
    qb_emulator)
endif()

# The toolkit's floor for start-up: a bare frame, beside the programs in bench/report.
if(TARGET qb_wx_toolkit)
  add_executable(bare_wx ${CMAKE_CURRENT_LIST_DIR}/bare_wx.cpp)
  qb_mark_test_target(bare_wx)
  target_link_libraries(bare_wx PRIVATE qb_wx_toolkit)
endif()
