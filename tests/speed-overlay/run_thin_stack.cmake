# A thread of 24 KiB opens a plug-in from a 12 KB frame: the program with the
# overlay loads it as the one without does.
foreach(program PLAIN OVERLAY)
  execute_process(COMMAND ${${program}} ${HOST} ${PLUGIN}
                  TIMEOUT 60 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${program}} exited with ${rc}\n${out}${err}")
  endif()
  if(NOT out MATCHES "opened: /[^\n]*/${PLUGIN}\n")
    message(FATAL_ERROR "${${program}} did not load ${PLUGIN}\n${out}${err}")
  endif()
endforeach()
# And a close through the program's dlclose needs no more stack than the C
# library's own (the least found in children, and 256 bytes).
execute_process(COMMAND ${OVERLAY} ${HOST} ${PLUGIN} close
                TIMEOUT 120 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "close: the C library's close fits, the program's close fits\n")
  message(FATAL_ERROR "${OVERLAY} close: exited with ${rc}\n${out}${err}")
endif()
