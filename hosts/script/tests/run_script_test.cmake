# Runs one end-to-end script: qbscript --virtual-clock [ARGS] NAME.qbs in a fresh HOME that
# holds a copy of NAME.home/ (when there is one), then compares the standard output and the
# exit status with NAME.expected, and the standard error with NAME.stderr when there is one.
# Called by CTest with -DQBSCRIPT, -DSCRIPT, -DWORK_DIR and -DSOURCE_DIR (the source tree).
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
set(expected_file ${dir}/${name}.expected)
set(stderr_file ${dir}/${name}.stderr)
set(home ${WORK_DIR}/home)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${home})
if(IS_DIRECTORY ${dir}/${name}.home)
  # A home tree may be a link to another script's, to share it.
  file(REAL_PATH ${dir}/${name}.home home_source)
  file(COPY ${home_source}/ DESTINATION ${home})
endif()

# Lines of the script's leading comment that set up the run:
#   "# args: ..."            adds command-line arguments;
#   "# blanks squeezed"      compares runs of blanks as two: columns padded to a path inside
#                            the HOME are as wide as the HOME's path, which differs by tree;
#   "# file: SRC DEST [A=B]" copies the source tree's file SRC to DEST in the HOME, each text
#                            A replaced by B (for files the package ships, so a test uses them);
#   "# runs: DEST"           runs the HOME's file DEST instead of the script itself.
file(STRINGS ${SCRIPT} header_lines LIMIT_COUNT 8)
set(extra_args "")
set(squeeze OFF)
set(run_script ${SCRIPT})
foreach(line IN LISTS header_lines)
  if(NOT line MATCHES "^#")
    break()
  elseif(line MATCHES "^# args:(.*)$")
    separate_arguments(extra_args UNIX_COMMAND "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "# blanks squeezed")
    set(squeeze ON)
  elseif(line MATCHES "^# file: (.*)$")
    separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_1}")
    list(POP_FRONT words source destination)
    file(READ ${SOURCE_DIR}/${source} text)
    foreach(replacement IN LISTS words)
      string(FIND "${replacement}" "=" equals)
      string(SUBSTRING "${replacement}" 0 ${equals} from)
      math(EXPR after "${equals} + 1")
      string(SUBSTRING "${replacement}" ${after} -1 to)
      string(REPLACE "${from}" "${to}" text "${text}")
    endforeach()
    file(WRITE ${home}/${destination} "${text}")
  elseif(line MATCHES "^# runs: (.*)$")
    set(run_script ${home}/${CMAKE_MATCH_1})
  endif()
endforeach()

set(ENV{HOME} ${home})
set(ENV{XDG_CONFIG_HOME} ${home}/.config)
set(ENV{XDG_STATE_HOME} ${home}/.local/state)
# The machine's own serial adapters stay out of the scripts' device lists.
set(ENV{QB7140_SYSFS_ROOT} ${home}/sys)
set(ENV{QB7140_DEV_ROOT} ${home}/dev)
execute_process(
  COMMAND ${QBSCRIPT} --virtual-clock ${extra_args} ${run_script}
  WORKING_DIRECTORY ${home}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
# Paths inside the fresh HOME differ from run to run, and the script's from tree to tree.
string(REPLACE "${home}" "$HOME" output "${output}")
if(squeeze)
  string(REGEX REPLACE "   +" "  " output "${output}")
endif()
string(REPLACE "${SCRIPT}" "${name}.qbs" errors "${errors}")
string(REPLACE "${home}" "$HOME" errors "${errors}")
set(actual "${output}status| ${status}\n")

if(NOT EXISTS ${expected_file})
  file(WRITE ${WORK_DIR}/${name}.actual "${actual}")
  message(FATAL_ERROR "no ${expected_file}; this run's output is in ${WORK_DIR}/${name}.actual")
endif()
file(READ ${expected_file} expected)
if(NOT actual STREQUAL expected)
  file(WRITE ${WORK_DIR}/${name}.actual "${actual}")
  execute_process(COMMAND diff -u ${expected_file} ${WORK_DIR}/${name}.actual
    OUTPUT_VARIABLE difference)
  message("standard error:\n${errors}")
  message(FATAL_ERROR "output differs from ${name}.expected:\n${difference}")
endif()

if(EXISTS ${stderr_file})
  file(READ ${stderr_file} expected_errors)
  if(NOT errors STREQUAL expected_errors)
    file(WRITE ${WORK_DIR}/${name}.stderr.actual "${errors}")
    execute_process(COMMAND diff -u ${stderr_file} ${WORK_DIR}/${name}.stderr.actual
      OUTPUT_VARIABLE difference)
    message(FATAL_ERROR "standard error differs from ${name}.stderr:\n${difference}")
  endif()
endif()
