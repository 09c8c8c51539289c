# Calls the library just linked with the known answers
# (tests/support/load_known_answers.c), run by RUN, the emulator of a cross
# build with its arguments separated by '|', or empty. A library that traps
# or answers wrong is removed and fails the build, so that no broken library
# is left to be installed or packed.
#   cmake -DLIBRARY=<library> -DPROBE=<probe program> -DRUN=<emulator> -P KnownAnswers.cmake
string(REPLACE "|" ";" run "${RUN}")
execute_process(COMMAND ${run} ${PROBE} ${LIBRARY}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result STREQUAL "0")
  file(REMOVE ${LIBRARY})
  message("${output}")
  message(FATAL_ERROR "${LIBRARY} fails its known answers (exit: ${result}) and was removed. A trap at the "
                      "first long run points at the compiler's flags: see docs/building.md.")
endif()
