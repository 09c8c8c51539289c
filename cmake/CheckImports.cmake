# Checks a finished ELF shared library as the dynamic loader will see it, so
# that a packager's flags that change it fail the build rather than a
# process that loads it later:
#   - it imports only the symbols of ALLOWED (one a line, '#' comments): a C
#     library other than glibc (musl) must be able to resolve every one;
#   - no dynamic relocation names a function the library defines itself: such
#     a call goes through the loader, which may bind it to a function of the
#     same name elsewhere in the process;
#   - with EXPORTS (a version script), it exports exactly that script's
#     global names;
#   - with NEEDS (the platform row's list, ',' between names), it needs
#     exactly those libraries, and with FORMAT and OBJDUMP, objdump reads it
#     as that file format: a library for another processor or one that
#     names glibc's loader is no library of this row.
# A library that fails is removed (cmake/RefuseLibrary.cmake). FLAGS, the
# build's own compiler and linker flags, are searched for the ones known to
# bring imports in, which the failure names.
# usage: cmake -DLIBRARY=<file> -DREADELF=<readelf> -DALLOWED=<list file>
#              [-DEXPORTS=<version script>] [-DNEEDS=<names>] [-DFORMAT=<format> -DOBJDUMP=<objdump>]
#              [-DFLAGS=<flags>] -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RefuseLibrary.cmake)
foreach(var LIBRARY READELF ALLOWED)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CheckImports.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND "${READELF}" --dyn-syms -W "${LIBRARY}"
                OUTPUT_VARIABLE symbol_table ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  tea_refuse_library("${LIBRARY}" "${READELF} cannot read the dynamic symbols of ${LIBRARY}: ${errors}")
endif()
execute_process(COMMAND "${READELF}" --relocs -W "${LIBRARY}"
                OUTPUT_VARIABLE relocations ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  tea_refuse_library("${LIBRARY}" "${READELF} cannot read the relocations of ${LIBRARY}: ${errors}")
endif()

file(STRINGS "${ALLOWED}" allowed_lines)
set(allowed "")
foreach(line IN LISTS allowed_lines)
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    list(APPEND allowed "${line}")
  endif()
endforeach()

# "Num: Value Size Type Bind Vis [<localentry>: N] Ndx Name[@version] [(n)]";
# ppc64le's readelf adds the bracketed column to functions with a local entry
# point. Local symbols (the ARM linkers' section symbols) are no interface.
string(REGEX REPLACE "\\[<localentry>: [0-9]+\\] " "" symbol_table "${symbol_table}")
string(REPLACE "\n" ";" symbol_lines "${symbol_table}")
set(imported "")
set(defined "")
foreach(line IN LISTS symbol_lines)
  if(line MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9a-fx]+ +[A-Z_]+ +([A-Z_]+) +[A-Z_]+ +([A-Z0-9_]+) +([^ @]+)")
    if(CMAKE_MATCH_1 STREQUAL "LOCAL")
      continue()
    endif()
    if(CMAKE_MATCH_2 STREQUAL "UND")
      list(APPEND imported "${CMAKE_MATCH_3}")
    else()
      list(APPEND defined "${CMAKE_MATCH_3}")
    endif()
  endif()
endforeach()

set(unexpected "")
foreach(symbol IN LISTS imported)
  if(NOT symbol IN_LIST allowed)
    list(APPEND unexpected "${symbol}")
  endif()
endforeach()
list(REMOVE_DUPLICATES unexpected)

# "Offset Info Type Symbol-value Symbol-name[@version] + Addend"
string(REPLACE "\n" ";" relocation_lines "${relocations}")
set(bound_outside "")
foreach(line IN LISTS relocation_lines)
  if(line MATCHES "^ *[0-9a-fA-F]+ +[0-9a-fA-F]+ +R_[A-Z0-9_]+ +[0-9a-fA-F]+ +([^ @]+)")
    if(CMAKE_MATCH_1 IN_LIST defined)
      list(APPEND bound_outside "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES bound_outside)

set(row_wrong "")
if(NEEDS)
  execute_process(COMMAND "${READELF}" -d -W "${LIBRARY}" OUTPUT_VARIABLE dynamic_section RESULT_VARIABLE status)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed_lines "${dynamic_section}")
  set(needed "")
  foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
    list(APPEND needed "${name}")
  endforeach()
  string(REPLACE "," ";" expected_needs "${NEEDS}")
  list(SORT needed)
  list(SORT expected_needs)
  if(NOT status EQUAL 0 OR NOT needed STREQUAL expected_needs)
    list(JOIN needed " " names)
    string(APPEND row_wrong " it needs ${names}, not ${NEEDS};")
  endif()
endif()
if(FORMAT AND OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" -f "${LIBRARY}" OUTPUT_VARIABLE header RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT header MATCHES "file format ([^ \n]+)" OR NOT CMAKE_MATCH_1 STREQUAL FORMAT)
    string(APPEND row_wrong " its file format is ${CMAKE_MATCH_1}, not ${FORMAT};")
  endif()
endif()

# The version script's global names: "  name;" lines before "local:".
set(exports_wrong "")
if(EXPORTS)
  file(STRINGS "${EXPORTS}" script_lines)
  set(expected_exports "")
  foreach(line IN LISTS script_lines)
    if(line MATCHES "^ *local:")
      break()
    elseif(line MATCHES "^ +([A-Za-z_][A-Za-z_0-9]*);$")
      list(APPEND expected_exports "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(exports_extra ${defined})
  list(REMOVE_ITEM exports_extra ${expected_exports})
  set(exports_missing ${expected_exports})
  list(REMOVE_ITEM exports_missing ${defined})
  foreach(what extra missing)
    if(exports_${what})
      list(JOIN exports_${what} " " names)
      string(APPEND exports_wrong " ${what}: ${names}")
    endif()
  endforeach()
endif()

# What brings imports in: for each cause, the imports it brings, the flags
# that ask for it (in every spelling compilers take), and what it is. The
# failure names, for each cause whose imports it finds, the build's flags
# that ask for it.
set(causes fortification assertions profiling coverage sanitizer)
set(fortification_imports "^__[a-z0-9_]+_chk$")
set(fortification_flags "_FORTIFY_SOURCE")
set(fortification_what "fortification, which the build undoes in its -D, -U and -Wp, spellings")
# libstdc++'s terminate handler and the unwinder, and what they call.
set(assertions_imports "^(abort|getenv|__assert_fail|_dl_find_object|__cxa_.*|_Unwind_.*|pthread_.*|__pthread_.*|stderr|fputs|fputc|fwrite|fprintf|sprintf)$")
set(assertions_flags "_GLIBCXX_ASSERTIONS|_GLIBCXX_DEBUG|-flto|-fexceptions")
set(assertions_what "libstdc++'s checks, whose failure handler takes in the C++ runtime's terminate handler and the unwinder once link-time optimisation inlines it")
set(profiling_imports "^(_?mcount|__fentry__|__cyg_profile_func_.*|__gmon_start__)$")
set(profiling_flags "^-pg$|-mfentry|-finstrument-functions")
set(profiling_what "profiling, which calls the C library's counters")
set(coverage_imports "^(__gcov_.*|__llvm_profile_.*)$")
set(coverage_flags "--coverage|-fprofile-")
set(coverage_what "coverage counting, with its runtime")
set(sanitizer_imports "^(__asan_.*|__ubsan_.*|__tsan_.*|__sanitizer_.*|__msan_.*)$")
set(sanitizer_flags "-fsanitize=")
set(sanitizer_what "a sanitizer's runtime")

separate_arguments(flag_words UNIX_COMMAND "${FLAGS}")
set(causes_found "")
foreach(cause IN LISTS causes)
  set(brought "")
  foreach(symbol IN LISTS unexpected)
    if(symbol MATCHES "${${cause}_imports}")
      list(APPEND brought "${symbol}")
    endif()
  endforeach()
  if(NOT brought)
    continue()
  endif()
  set(asking "")
  foreach(word IN LISTS flag_words)
    if(word MATCHES "${${cause}_flags}")
      list(APPEND asking "${word}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES asking)
  list(JOIN brought " " brought)
  list(JOIN asking " " asking)
  if(NOT asking)
    set(asking "no flag of the build's own (the compiler's defaults or specs files?)")
  endif()
  string(APPEND causes_found "\n  ${brought}: ${${cause}_what}; asked for by ${asking}")
endforeach()
if(NOT causes_found)
  set(causes_found "\n  none known: look for the flag or default that brings them in")
endif()

get_filename_component(library_name "${LIBRARY}" NAME)
set(problems "")
if(unexpected)
  list(JOIN unexpected " " names)
  string(APPEND problems
    "${library_name} imports symbols that ${ALLOWED} does not allow: ${names}\n"
    "A C library other than glibc may lack them (musl has no __*_chk function). What brings "
    "them in:${causes_found}\n"
    "Build without it; -DTEA_CHECK_IMPORTS=OFF accepts such a library knowingly.\n")
endif()
if(bound_outside)
  list(JOIN bound_outside " " names)
  string(APPEND problems
    "${library_name} reaches its own functions through the dynamic loader: ${names}\n"
    "Another definition of these names in the process would take those calls; call the "
    "library's internal entries instead.\n")
endif()
if(exports_wrong)
  string(APPEND problems
    "${library_name} does not export exactly the global names of ${EXPORTS}:${exports_wrong}\n")
endif()
if(row_wrong)
  string(APPEND problems "${library_name} is not a library of its platform's row:${row_wrong}\n")
endif()
if(problems)
  tea_refuse_library("${LIBRARY}" "${problems}")
endif()
