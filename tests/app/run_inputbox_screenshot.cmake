# Runs game-runtime headless on the input box bundle past the launch splash:
# the screenshot shows the box over the game frame, and a script reading its
# framebuffer back under the box sees its own frame.
file(REMOVE ${OUT})
execute_process(COMMAND ${RUNTIME} --bundle ${BUNDLE} --headless --frames 270 --screenshot ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime exited with ${rc}")
endif()
if(NOT out MATCHES "JS: input box: shown")
  message(FATAL_ERROR "the bundle did not open the box")
endif()
if(NOT out MATCHES "JS: readback: 0,0,255,255")
  message(FATAL_ERROR "the scripts read the box back from their framebuffer")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${OUT} 750 1334 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "input box screenshot check failed")
endif()
