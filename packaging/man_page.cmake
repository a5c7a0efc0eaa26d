# Turns one manual page source (scdoc) into compressed roff: -DSCDOC, -DSOURCE, -DOUTPUT
# (OUTPUT.gz is written). The compression leaves out the file's name and time, so the same
# source always gives the same bytes.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE}: ${errors}")
endif()
execute_process(COMMAND gzip -9nf ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
