# Runs game-runtime headless on the toast bundle past the launch splash (the
# game view fades in between 2 s and 4 s) and checks that its screenshot shows
# the toast over the game frame (check_toast_screenshot.py).
file(REMOVE ${OUT})
execute_process(COMMAND ${RUNTIME} --bundle ${BUNDLE} --headless --frames 270 --screenshot ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime exited with ${rc}")
endif()
if(NOT out MATCHES "JS: toast: shown")
  message(FATAL_ERROR "the bundle did not show its toast")
endif()
execute_process(COMMAND ${PYTHON} ${CHECK} ${OUT} 750 1334 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "toast screenshot check failed")
endif()
