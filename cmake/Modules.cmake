# One object library per module folder. Sources are globbed so that adding a
# file needs no edit here. Object libraries keep every object file in the
# executables, so static-init registrations (class registry, module lists)
# survive linking, and each object is linked exactly once.
find_package(PkgConfig REQUIRED)

# MODULES: our own module libraries; DEPS: everything else (external targets).
function(engine_module name)
  cmake_parse_arguments(M "" "" "MODULES;DEPS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(dir IN LISTS M_EXCLUDE_DIRS)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(srcs)
    add_library(${name} OBJECT ${srcs})
    set(scope PUBLIC)
  else()
    # A module whose first file is still to come.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${M_DEPS} ${M_MODULES})
  set_property(GLOBAL PROPERTY ENGINE_MODULE_DEPS_${name} ${M_MODULES})
  set_property(GLOBAL APPEND PROPERTY ENGINE_MODULES ${name})
endfunction()

# The modules given and every module they need, each once.
function(engine_module_closure out)
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending lib)
    if(lib IN_LIST result)
      continue()
    endif()
    list(APPEND result ${lib})
    get_property(deps GLOBAL PROPERTY ENGINE_MODULE_DEPS_${lib})
    list(APPEND pending ${deps})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links the objects of the given modules and of everything they need.
function(engine_link_whole target)
  engine_module_closure(all ${ARGN})
  foreach(lib IN LISTS all)
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()

# Paths of this checkout and build tree for a target's code, as macros that
# read a string: engine_path_definitions(target NAME value [NAME value ...]).
# The values live in one small file generated per tree, not in compile
# definitions, so that every other object compiles the same in every clone
# and the compiler cache serves another clone (CI's) what this one compiled.
function(engine_path_definitions target)
  set(pairs ${ARGN})
  list(GET pairs 0 first)
  set(stem ${PROJECT_BINARY_DIR}/generated/${target}-${first})
  set(header "#pragma once\n")
  set(source "")
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND header "const char* engine_path_${name}();\n#define ${name} (engine_path_${name}())\n")
    string(APPEND source "const char* engine_path_${name}() { return \"${value}\"; }\n")
  endwhile()
  file(GENERATE OUTPUT ${stem}.h CONTENT "${header}")
  file(GENERATE OUTPUT ${stem}.cpp CONTENT "${source}")
  target_sources(${target} PRIVATE ${stem}.cpp)
  target_compile_options(${target} PRIVATE "SHELL:-include ${stem}.h")
endfunction()

# One GoogleTest executable per test folder: tests/<module>/*.cpp.
function(engine_test_folder name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  engine_link_whole(${name} ${T_LIBS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  engine_path_definitions(${name} ENGINE_SOURCE_DIR ${PROJECT_SOURCE_DIR} ENGINE_BINARY_DIR ${PROJECT_BINARY_DIR})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null")
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, so a new module needs
# no edit of its parent.
function(engine_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
