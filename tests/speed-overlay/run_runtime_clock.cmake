# game-runtime with a library that, at exit and with rating on, reads the
# time of day in a signal handler on the thread it interrupted and in
# children forked while other threads read it (fixtures/clock_at_exit.cpp).
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${FIXTURE}
                        SPEED_FIXTURE_CLOCK_AT_EXIT=1 SPEED_OVERLAY_CLOCK_LOG=/dev/null
                        ASAN_OPTIONS=verify_asan_link_order=0
                        ${RUNTIME} --help
                TIMEOUT 120
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime --help exited with ${rc}\n${err}")
endif()
foreach(line IN ITEMS
        "clock fixture: the clock runs at the rate"
        "clock fixture: signal: the reading thread finished, the handler read the clock"
        "clock fixture: fork: 0 of 300 children hung")
  string(FIND "${err}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "game-runtime: no \"${line}\"\n${err}")
  endif()
endforeach()
if(err MATCHES "went back")
  message(FATAL_ERROR "game-runtime: the clock went back\n${err}")
endif()
