# dtm_strict_warnings(<target>): the warnings that our own code of src/, platform/ and apps/
# is held to beyond the project's defaults (implicit narrowing and C casts).
function(dtm_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wconversion -Wold-style-cast)
endfunction()

# dtm_library(<name> SHARED|STATIC [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
#
# Builds one library from every .cpp of the calling folder. Its headers are reached as
# "<name>/Header.h" only by targets that link it: the include root is a folder of the build
# tree holding one link named after the library, so an include that crosses the dependency
# rules fails to build.
function(dtm_library name kind)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
    file(WRITE ${anchor} "// Library without sources of its own yet.\n")
    set(sources ${anchor})
  endif()
  add_library(${name} ${kind} ${sources})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  dtm_strict_warnings(${name})
  if(kind STREQUAL "SHARED")
    # A shared library calls its own functions directly, not through a look-up by name at its
    # first call; its data (the process's single objects) is still shared with everyone. Its
    # calls into other libraries are bound when it is loaded (with the program, before any
    # device instance), not at each function's first call, and its table of them is read-only
    # afterwards.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions -Wl,-z,now)
  endif()
endfunction()

# dtm_tests(<name> DEPS <targets>...): one GoogleTest executable from every .cpp of the folder
# and its subfolders.
function(dtm_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A subfolder with a CMakeLists.txt of its own builds its own test program.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(folder ${list_file} DIRECTORY)
    foreach(source ${sources})
      string(FIND "${source}" "${folder}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
