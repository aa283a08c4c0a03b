# game-runtime's answers to a user's mistakes and requests: the status and
# the line that says what happened (a failed file operation names the call
# and its reason).
function(expect status pattern)
  execute_process(COMMAND ${RUNTIME} --headless --frames 3 --fast ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${status})
    message(FATAL_ERROR "game-runtime ${ARGN} exited with ${rc}, expected ${status}\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "game-runtime ${ARGN}: output does not match \"${pattern}\"\n${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/shots)

# Usage on request (after the speed overlay's one load-time line).
set(loaded "^\\*\\*\\*\\*\\* Engine2D Game \\*\\*\\*\\*\\*\n")
expect(0 "${loaded}usage: game-runtime .*--help, -h" --help)
expect(0 "${loaded}usage: game-runtime " -h)

# A screenshot that cannot be written: the failed call and its reason.
expect(1 "rename of ${WORK}/shots failed: Is a directory" --screenshot ${WORK}/shots)
expect(1 "rename of ${WORK}/shots/ failed: Not a directory" --screenshot ${WORK}/shots/)
expect(1 "cannot create ${WORK}/missing/shot.png[^:]*: No such file or directory" --screenshot ${WORK}/missing/shot.png)

# A link planted where a fixed temporary name would be is left alone, and
# so is the file it points to.
file(WRITE ${WORK}/victim.txt "keep me")
file(CREATE_LINK ${WORK}/victim.txt ${WORK}/shots/shot.png.tmp SYMBOLIC)
expect(0 "screenshot written to ${WORK}/shots/shot.png" --screenshot ${WORK}/shots/shot.png)
file(READ ${WORK}/victim.txt victim)
file(READ ${WORK}/shots/shot.png png LIMIT 4 HEX)
if(NOT victim STREQUAL "keep me" OR NOT png STREQUAL "89504e47")
  message(FATAL_ERROR "the screenshot went through the planted link (victim: \"${victim}\", png: ${png})")
endif()

# Replay, profile and bundle that cannot be read.
expect(2 "cannot read ${WORK}/shots: Is a directory" --touch-replay ${WORK}/shots)
expect(2 "cannot open ${WORK}/none.txt: No such file or directory" --touch-replay ${WORK}/none.txt)
expect(2 "cannot read ${WORK}/shots: Is a directory" --profile ${WORK}/shots)
expect(2 "no bundle directory ${WORK}/victim.txt: Not a directory" --bundle ${WORK}/victim.txt)
expect(2 "no bundle directory ${WORK}/none: No such file or directory" --bundle ${WORK}/none)

# Frame and finger ids are whole numbers 0 or above; the line is named.
foreach(case IN ITEMS "-1 hide|frame \"-1\"" "1.5 hide|frame \"1.5\""
                      "2 began -1 10 10|finger id \"-1\"" "2 began 0.5 10 10|finger id \"0.5\"")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 bad)
  list(GET case 1 what)
  file(WRITE ${WORK}/replay.txt "1 began 0 10 10\n${bad}\n")
  expect(2 "touch replay line 2: the ${what} is not a whole number 0 or above" --touch-replay ${WORK}/replay.txt)
endforeach()

# The demo's SDK settings are read from its bundle when the SDKs start, before
# the engine's resource root is set: its placeholder hosts are refused as
# such, not as an empty address.
expect(0 "request to 'stats\\.example\\.invalid' refused: the host is a placeholder")
