# Calls the library just linked with the known answers
# (tests/support/load_known_answers.c), run by RUN, the emulator of a cross
# build with its arguments separated by '|', or empty. The library passes
# only when the probe ends with status 0 and with its closing line as the
# last line it printed: wine reports some programs killed by a trap as
# status 0, and a kill or a cut pipe leaves the output short. A library that
# does not pass is removed and fails the build (cmake/RefuseLibrary.cmake).
# With LINK, LIBRARY is a static archive: the probe PROBE is first linked
# from OBJECTS (the probe built with TEA_LINKED_PROBE) and that archive by
# LINK, the compiler and its flags ('|' between words); an archive the probe
# cannot be linked with is refused as well.
#   cmake -DLIBRARY=<library> -DPROBE=<probe program> -DRUN=<emulator> -P KnownAnswers.cmake
#   cmake -DLIBRARY=<archive> -DPROBE=<probe to link> -DOBJECTS=<objects> -DLINK=<command> -DRUN=... -P KnownAnswers.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RefuseLibrary.cmake)
foreach(var LIBRARY PROBE)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "KnownAnswers.cmake needs -D${var}=...")
  endif()
endforeach()
# As the probe prints it.
set(closing_line "known answers: every check passed")

if(LINK)
  string(REPLACE "|" ";" link "${LINK}")
  string(REPLACE "|" ";" objects "${OBJECTS}")
  execute_process(COMMAND ${link} ${objects} ${LIBRARY} -o ${PROBE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result STREQUAL "0")
    tea_refuse_library("${LIBRARY}" "The known answers' probe does not link with ${LIBRARY}:\n${output}${errors}")
  endif()
endif()

string(REPLACE "|" ";" run "${RUN}")
execute_process(COMMAND ${run} ${PROBE} ${LIBRARY}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
# A Windows program writes its lines ending in CR LF.
string(REPLACE "\r" "" output "${output}")
set(ending "")
if(NOT output MATCHES "(^|\n)${closing_line}\n$")
  set(ending "; the probe's output ends before its closing line")
endif()
if(NOT result STREQUAL "0" OR ending)
  # Verbatim: the reasons below are laid out as a paragraph.
  message("${output}${errors}")
  string(CONCAT reasons
         "${LIBRARY} fails its known answers (exit: ${result}${ending}). A trap at the first long run "
         "points at the compiler's flags: see docs/building.md.")
  # The probe's own status for a library it could not load: nothing of it ran.
  if(result STREQUAL "3" AND output MATCHES "FAIL: (cannot load [^\n]*)")
    set(reasons "The probe ${PROBE} could not call ${LIBRARY}: ${CMAKE_MATCH_1}.")
  endif()
  tea_refuse_library("${LIBRARY}" "${reasons}")
endif()
