# game-runtime's exit status: non-zero when the start fails or a script
# throws, 2 for a bad command line or profile.
function(expect_status status)
  execute_process(COMMAND ${RUNTIME} --headless --frames 5 --fast ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${status})
    message(FATAL_ERROR "game-runtime ${ARGN} exited with ${rc}, expected ${status}\n${out}${err}")
  endif()
endfunction()
file(MAKE_DIRECTORY ${WORK}/throws)
file(WRITE ${WORK}/throws/main.js "function gameTick() { throw new Error('broken tick'); }\n")
file(WRITE ${WORK}/bad-profile.json "{\"scale\": \"two\"}")
file(WRITE ${WORK}/replay.txt "1 wave 1 2 3\n")
expect_status(1 --bundle ${WORK}/throws)
expect_status(2 --bundle ${WORK}/missing-bundle)
expect_status(2 --profile ${WORK}/bad-profile.json)
expect_status(2 --touch-replay ${WORK}/replay.txt)
expect_status(0 --frames 3)
# A window with no display to open it on fails the start with one line, instead
# of running frames nobody sees. With DISPLAY naming a display no X server
# serves, the line also gives Xlib's answer and SDL's X11 driver's reason.
set(no_display_cases
  "|no display to open a window on \\(DISPLAY=\"\"\\)"
  ":987|no display to open a window on \\(DISPLAY=\":987\"\\): Xlib cannot open it either [^\n]*SDL's X11 driver: [^\n]+without --window")
foreach(case IN LISTS no_display_cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} display)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DISPLAY=${display} --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                          ${RUNTIME} --window --frames 5
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT "${out}${err}" MATCHES "${expected}")
    message(FATAL_ERROR "game-runtime --window with DISPLAY=\"${display}\" exited with ${rc}\n${out}${err}")
  endif()
endforeach()
