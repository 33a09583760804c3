# Installs the build into a folder of its own and runs the installed frame program's demo there:
# the installed program folder (the library's folder) must serve the demo by itself.
# Arguments: -DBUILD_DIR=<build tree> -DWORK_ROOT=<folder for scratch folders>
# Each run works in a scratch folder of its own, so that two runs on one build tree never meet.
string(RANDOM LENGTH 12 run)
set(WORK_DIR "${WORK_ROOT}/run-${run}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
set(program "${WORK_DIR}/prefix/lib/mvc340-dtm/dtm-frame")
if(NOT IS_DIRECTORY "${WORK_DIR}/prefix/lib/mvc340-dtm/DataSets")
  message(FATAL_ERROR "cmake --install did not create the folder DataSets")
endif()
# The installed tree finds its program folder itself: no folder is named to it.
unset(ENV{MVC340_DTM_PROGRAM_FOLDER})
execute_process(COMMAND "${program}" demo --project "${WORK_DIR}/project.txt" --answer no
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed demo failed (${result}):\n${out}\n${err}")
endif()
foreach(expected
        "Device type manager: ${WORK_DIR}/prefix/lib/mvc340-dtm/libwb63k519_1_00.so"
        "Parameters uploaded from the device:"
        "UC015/smoothed_flow_damping"
        "Project saved to ${WORK_DIR}/project.txt")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed demo did not print \"${expected}\":\n${out}\n${err}")
  endif()
endforeach()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the installed demo reported errors:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
