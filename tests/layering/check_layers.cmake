# Layers that only look down: every include of every source file under ROOT
# is checked against the floors of floors.cmake; an include of a floor above
# the file's own is listed, and the check fails when there is one. So is a
# source file outside every floor.
#   cmake -DROOT=<source tree> -P check_layers.cmake
# Includes that name no folder of a floor (system headers, a header beside
# the file) are not the check's business; relative ones ("../x/y.h") are
# resolved against the file's folder first.
cmake_policy(SET CMP0009 NEW) # links in bundles lead to folders checked already
include(${CMAKE_CURRENT_LIST_DIR}/floors.cmake)

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Folder -> floor number, and the folders longest first (a file belongs to
# the longest folder that holds it).
set(folders "")
set(number 0)
foreach(floor IN LISTS LAYER_FLOORS)
  string(REPLACE " " ";" members "${floor}")
  foreach(folder IN LISTS members)
    set(floor_of_${folder} ${number})
    string(LENGTH "${folder}" length)
    math(EXPR key "1000 - ${length}")
    list(APPEND folders "${key}|${folder}")
  endforeach()
  math(EXPR number "${number} + 1")
endforeach()
list(SORT folders)
list(TRANSFORM folders REPLACE "^[0-9]+\\|" "")

# Sets <out> to the floor of a path relative to ROOT, or "" when none holds it.
function(floor_of path out)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(${out} ${floor_of_${folder}} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.c ${ROOT}/*.cc ${ROOT}/*.cpp ${ROOT}/*.mm ${ROOT}/*.inl)
list(FILTER files EXCLUDE REGEX "(^|/)(build[^/]*|\\.git|node_modules)/")
set(found 0)
foreach(name IN LISTS files)
  floor_of("${name}" own)
  if(own STREQUAL "")
    message("${name}: in no floor (tests/layering/floors.cmake)")
    math(EXPR found "${found} + 1")
    continue()
  endif()
  file(STRINGS ${ROOT}/${name} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  get_filename_component(dir "${name}" DIRECTORY)
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" target "${line}")
    if(target MATCHES "^\\.\\.?/")
      get_filename_component(resolved "${ROOT}/${dir}/${target}" ABSOLUTE)
      file(RELATIVE_PATH target ${ROOT} ${resolved})
    endif()
    floor_of("${target}" other)
    if(NOT other STREQUAL "" AND other GREATER own)
      string(STRIP "${line}" line)
      list(GET LAYER_FLOORS ${own} own_floor)
      list(GET LAYER_FLOORS ${other} other_floor)
      message("${name}: ${line} (floor \"${own_floor}\" may not include \"${other_floor}\")")
      math(EXPR found "${found} + 1")
    endif()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} includes across layers or files outside the floors")
endif()
message("no include across layers")
