# Writes the test functions of a QtTest program as a CMake list, so that ctest runs each as an
# entry of its own: a function that hangs loses its own result, not the whole program's.
#   cmake -D PROGRAM=<test program> -D OUTPUT=<file.cmake> -P list_qtest_functions.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)
# Listing allocates nothing of ours; the sanitizer build's leak check is for the runs.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND "${PROGRAM}" -functions
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${result}):\n${errors}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${output}")
string(REPLACE "()" "" functions "${functions}")
if(NOT functions)
  message(FATAL_ERROR "${PROGRAM} lists no test functions:\n${output}")
endif()
file(WRITE "${OUTPUT}" "set(QTEST_FUNCTIONS \"${functions}\")\n")
