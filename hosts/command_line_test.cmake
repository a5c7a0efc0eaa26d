# Runs one program with the command lines every program answers the same way, and checks the
# exit status, standard output and standard error of each. Called by CTest with -DPROGRAM (the
# program's path), -DVERSION (the project's version) and, for the windows, -DDESKTOP=ON.
get_filename_component(name ${PROGRAM} NAME)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" name_re "${name}")
set(usage_re "usage: ${name_re}[^\n]*\n")

# Each case: its arguments (a list), the status, and regular expressions for the whole
# standard output and standard error.
set(failures "")
function(check label status out_re err_re)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          ${PROGRAM} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE actual TIMEOUT 30)
  if(NOT actual STREQUAL status OR NOT out MATCHES "^${out_re}$" OR NOT err MATCHES "^${err_re}$")
    set(failures "${failures}\n${label}: status ${actual} (want ${status})\n--- stdout:\n${out}--- stderr:\n${err}" PARENT_SCOPE)
  endif()
endfunction()

check("--version" 0 "${name_re} ${VERSION}\n" "" --version)
check("--help" 0 "${usage_re}.*  --help +show this help and exit\n.*" "" --help)
check("unknown option" 2 "" "${name_re}: unknown option --no-such-option\n${usage_re}"
  --no-such-option)
check("unknown short option" 2 "" "${name_re}: unknown option -q\n${usage_re}" -q)
if(DESKTOP)
  check("no display" 1 "" "${name_re}: cannot open display: DISPLAY is not set\n")
  # A display no server answers on.
  check("--display" 1 "" "${name_re}: cannot open display: :9731\n" --display :9731)
  check("stray word" 2 "" "${name_re}: unexpected argument COM3\n${usage_re}" COM3)
else()
  # The script commands, from the reader's own tables.
  check("--help grammar" 0
    "${usage_re}.*\n  expect TEXT\\|~REGEX +passes [^\n]*\n.*\n    dump eeprom +prints [^\n]*\n.*" ""
    --help)
  check("second script" 2 "" "${name_re}: only one SCRIPT can be given\n${usage_re}" a.qbs b.qbs)
  check("bad value" 2 "" "${name_re}: --family takes nt or 9x\n${usage_re}" --family me)
endif()

if(failures)
  message(FATAL_ERROR "${name}:${failures}")
endif()
