# Writes the ctest entries of one test program, one per suite (see
# VnTestSuites.cmake), each running its tests in a shuffled order: GoogleTest
# takes the seed from GTEST_RANDOM_SEED (scripts/test sets and prints one per
# run), else from the clock, and prints it either way.
# Run as a script: -DVN_EXE=... -DVN_OUT=... -DVN_TIMEOUT=...
execute_process(COMMAND "${VN_EXE}" --gtest_list_tests
  OUTPUT_FILE "${VN_OUT}.list" RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(REMOVE "${VN_OUT}")
  message(FATAL_ERROR "${VN_EXE} --gtest_list_tests failed: ${rc}")
endif()
# A suite's line is its name and a dot at the start of the line (typed suites
# add "  # TypeParam = ..."); the tests follow indented.
file(STRINGS "${VN_OUT}.list" lines REGEX "^[A-Za-z_][A-Za-z0-9_/]*\\.( |$)")
set(content "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([A-Za-z_][A-Za-z0-9_/]*)\\..*$" "\\1" suite "${line}")
  string(APPEND content
    "add_test([==[${suite}]==] [==[${VN_EXE}]==] [==[--gtest_filter=${suite}.*]==] --gtest_shuffle)\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${VN_TIMEOUT})\n")
endforeach()
file(WRITE "${VN_OUT}" "${content}")
file(REMOVE "${VN_OUT}.list")
