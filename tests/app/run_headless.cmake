# Runs game-runtime headless on the demo past the launch splash (the game
# view fades in between 2 s and 4 s) and checks its screenshot: the
# profile's pixel size, showing the demo's drawn scene (check_screenshot.py
# says what it looks for).
file(REMOVE ${OUT})
execute_process(COMMAND ${RUNTIME} --headless --frames 270 --screenshot ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime exited with ${rc}")
endif()
if(NOT out MATCHES "frames: 270, mean frame time")
  message(FATAL_ERROR "no frame statistics printed")
endif()
if(NOT out MATCHES "JS: demo: window 750x1334")
  message(FATAL_ERROR "the demo did not start")
endif()
if(NOT out MATCHES "JS: demo: scene of 1 checkerboard")
  message(FATAL_ERROR "the demo did not set up its scene")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${OUT} 750 1334 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "screenshot check failed")
endif()
