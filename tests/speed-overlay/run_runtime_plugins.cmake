# game-runtime with a library that opens its plug-ins as its own code asks
# ("$ORIGIN/…" beside it, a bare name through its RUNPATH): each loads as in
# a program without the overlay.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${HOST}
                        "SPEED_FIXTURE_OPEN_AT_EXIT=$ORIGIN/${ORIGIN_PLUGIN}:${RUNPATH_PLUGIN}"
                        ASAN_OPTIONS=verify_asan_link_order=0
                        ${RUNTIME} --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime --help exited with ${rc}\n${out}${err}")
endif()
foreach(name IN ITEMS "$ORIGIN/${ORIGIN_PLUGIN}" "${RUNPATH_PLUGIN}")
  string(FIND "${err}" "speed fixture: opened ${name}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "game-runtime: ${name} did not load\n${out}${err}")
  endif()
endforeach()
