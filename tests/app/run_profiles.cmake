# --profile files a user may hand over: too deep, not JSON, numbers out of
# range, a pixel size the GL driver cannot hold. Each row: a name, the file's
# text, the exit status, a regular expression the output must match.
string(REPEAT "[" 200000 open)
string(REPEAT "]" 200000 close)
string(REPEAT "[" 511 open511)
string(REPEAT "]" 511 close511)
string(REPEAT "[" 512 open512)
string(REPEAT "]" 512 close512)
string(REPEAT "{\"a\":" 200000 openObjects)
string(REPEAT "}" 200000 closeObjects)
set(levels "levels \\(at offset [0-9]+\\)")

set(names "")
function(row name text status expect)
  file(WRITE ${WORK}/${name}.json "${text}")
  set(names ${names} ${name} PARENT_SCOPE)
  set(status_${name} ${status} PARENT_SCOPE)
  set(expect_${name} "${expect}" PARENT_SCOPE)
endfunction()

row(arrays-200000 "${open}${close}" 2 "profile: JSON nests deeper than 512 ${levels}")
row(objects-200000 "${openObjects}1${closeObjects}" 2 "profile: JSON nests deeper than 512 ${levels}")
row(depth-513 "{\"extra\": ${open512}${close512}}" 2 "profile: JSON nests deeper than 512 ${levels}")
row(depth-512 "{\"extra\": ${open511}${close511}}" 0 "frames: 3,")
row(not-json "{\"scale\": 2," 2 "profile: JSON parse error at offset 12: Missing a name for object member")
row(trailing "{\"scale\": 2} x" 2 "profile: JSON parse error at offset 13: The document root must not be followed by other values")
row(side-99999 "{\"screenWidth\": 99999, \"screenHeight\": 99999}" 2 "\"screenWidth\" is 99999, outside 1 to 16384")
row(side-0 "{\"screenHeight\": 0}" 2 "\"screenHeight\" is 0, outside 1 to 16384")
row(side-16384 "{\"screenWidth\": 16384, \"screenHeight\": 1, \"scale\": 1}" 0 "16384x1 headless")
row(scale-0.5 "{\"scale\": 0.5}" 2 "\"scale\" is 0.5, outside 1 to 4")
row(scale-5 "{\"scale\": 5}" 2 "\"scale\" is 5, outside 1 to 4")
row(pixels-65536 "{\"screenWidth\": 16384, \"screenHeight\": 16, \"scale\": 4}" 1
    "framebuffer of 65536x64 pixels is larger than GL_MAX_RENDERBUFFER_SIZE [0-9]+")

foreach(name IN LISTS names)
  execute_process(COMMAND ${RUNTIME} --headless --frames 3 --fast --profile ${WORK}/${name}.json
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL ${status_${name}})
    message(SEND_ERROR "${name}: exited with ${rc}, expected ${status_${name}}\n${out}${err}")
  elseif(NOT "${out}${err}" MATCHES "${expect_${name}}")
    message(SEND_ERROR "${name}: output does not match \"${expect_${name}}\"\n${out}${err}")
  endif()
endforeach()
