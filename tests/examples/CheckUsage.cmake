# Runs PROGRAM without arguments, under RUN (the emulator, '|'-separated;
# empty: natively), and fails unless it exits 2 with its usage on stderr
# and nothing on stdout.
string(REPLACE "|" ";" run "${RUN}")
execute_process(COMMAND ${run} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "2" OR NOT err MATCHES "^usage: " OR NOT out STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} without arguments: status ${status}, stdout [${out}], stderr [${err}]; "
                      "expected status 2 and its usage on stderr")
endif()
