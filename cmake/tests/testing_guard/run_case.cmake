# Configures the guard project for CASE in WORK_DIR and checks the outcome: EXPECT is either
# "ok" or the chain the refusal must name.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK_DIR} -G Ninja
    -DCASE=${CASE} -DQB_HELPERS=${QB_HELPERS}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(EXPECT STREQUAL "ok")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure failed for ${CASE}: ${err}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "configure accepted ${CASE}: a product links test support")
  endif()
  if(NOT err MATCHES "linked by product targets")
    message(FATAL_ERROR "no refusal message for ${CASE}: ${err}")
  endif()
  string(FIND "${err}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "refusal for ${CASE} does not name '${EXPECT}': ${err}")
  endif()
endif()
