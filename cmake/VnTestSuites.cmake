# One ctest entry per GoogleTest suite of a test program, listed after each
# build: the tests of a suite share one process, so the suite pays the
# program's start (sanitizers, Qt, the web engine) once instead of once per
# test, while ctest still runs the suites side by side.
#
#   vn_add_test_suites(<target> [TIMEOUT <seconds>])
function(vn_add_test_suites target)
  cmake_parse_arguments(arg "" "TIMEOUT" "" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set(listed "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(loader "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DVN_EXE=$<TARGET_FILE:${target}>" "-DVN_OUT=${listed}"
            "-DVN_TIMEOUT=${arg_TIMEOUT}" -P "${VN_TEST_SUITES_SCRIPT}"
    BYPRODUCTS "${listed}"
    VERBATIM)
  file(WRITE "${loader}"
    "if(EXISTS \"${listed}\")\n"
    "  include(\"${listed}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${loader}")
endfunction()

set(VN_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VnListTestSuites.cmake")
