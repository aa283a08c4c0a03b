# Runs game-runtime headless on a bundle past the launch splash (the game view
# fades in between 2 s and 4 s), requires each line of EXPECT (';'-separated
# regexes) in its output, and checks the screenshot of the view layer over the
# game frame with CHECK.
if(NOT FRAMES)
  set(FRAMES 270)
endif()
file(REMOVE ${OUT})
execute_process(COMMAND ${RUNTIME} --bundle ${BUNDLE} --headless --frames ${FRAMES} --screenshot ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "game-runtime exited with ${rc}")
endif()
foreach(line IN LISTS EXPECT)
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "the output lacks \"${line}\"")
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} ${CHECK} ${OUT} 750 1334 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CHECK} failed on ${OUT}")
endif()
