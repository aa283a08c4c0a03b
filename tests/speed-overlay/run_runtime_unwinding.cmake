# game-runtime with a library that, at exit, opens plug-ins through an opener
# that keeps a register across the load: a backtrace taken in a plug-in's
# constructor (and in a signal handler during it) walks to the process's
# start, and an exception thrown there reaches the code that asked.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${UNWINDER}
                        SPEED_FIXTURE_UNWIND_AT_EXIT=1 SPEED_FIXTURE_TRACE_TO=__libc_start_main
                        ASAN_OPTIONS=verify_asan_link_order=0
                        ${RUNTIME} --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime --help exited with ${rc}\n${out}${err}")
endif()
foreach(line IN ITEMS
        "a backtrace in a plug-in's constructor: the walk reaches __libc_start_main"
        "a backtrace in a signal during a plug-in's constructor: the walk reaches __libc_start_main"
        "an exception from a plug-in's constructor: the caller caught \"the plug-in refused to load\"")
  string(FIND "${err}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "game-runtime: no \"${line}\"\n${out}${err}")
  endif()
endforeach()
