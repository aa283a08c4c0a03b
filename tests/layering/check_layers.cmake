# Layers that only look down: lists every include of a folder from a folder
# it must not see, and fails when there is one.
#   cmake -DROOT=<source tree> -P check_layers.cmake
# Each rule: a folder under ROOT, then the include paths (a regular
# expression) its files may not name.
set(folders
  sdk/gamebox/foundation
  sdk/gamebox/ui
  sdk/gamebox/net
  sdk/gamebox/account)
set(forbidden
  "sdk/gamebox/(ui|net|account|pay|menu)/"
  "sdk/gamebox/(net|account|pay|menu)/"
  "sdk/gamebox/(account|pay|menu)/"
  "sdk/gamebox/menu/")

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
set(found 0)
foreach(folder forbid IN ZIP_LISTS folders forbidden)
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(path IN LISTS files)
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]${forbid}")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH name ${ROOT} ${path})
      string(STRIP "${line}" line)
      message("${name}: ${line} (${folder} may not include ${forbid})")
      math(EXPR found "${found} + 1")
    endforeach()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} includes across layers")
endif()
message("no include across layers")
