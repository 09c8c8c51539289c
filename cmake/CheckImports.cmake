# Checks a finished shared library as the dynamic loader will see it, so
# that a packager's flags that change it fail the build rather than a
# process that loads it later:
#   - it imports only the symbols of ALLOWED (one a line, '#' comments): a C
#     library other than glibc (musl) must be able to resolve every one; a
#     Windows DLL names each import with its DLL, as DLL!name, and a plain
#     name of the list is one of msvcrt.dll, its C library;
#   - no dynamic relocation names a function the library defines itself: such
#     a call goes through the loader, which may bind it to a function of the
#     same name elsewhere in the process (ELF);
#   - with EXPORTS (a version script), it exports exactly that script's
#     global names, and never the stack protector's guard;
#   - with NEEDS (the platform row's list, ',' between names), it needs
#     exactly those libraries, and with FORMAT and OBJDUMP, objdump reads it
#     as that file format: a library for another processor or one that
#     names glibc's loader is no library of this row.
# An ELF library is read with READELF; a Windows DLL, whose FORMAT is GNU's
# pei-* or LLVM's coff-*, with OBJDUMP, GNU's or LLVM's.
# A library that fails is removed (cmake/RefuseLibrary.cmake). FLAGS, the
# build's own compiler and linker flags, are searched for the ones known to
# bring imports in, which the failure names.
# usage: cmake -DLIBRARY=<file> -DREADELF=<readelf> -DALLOWED=<list file>
#              [-DEXPORTS=<version script>] [-DNEEDS=<names>] [-DFORMAT=<format> -DOBJDUMP=<objdump>]
#              [-DFLAGS=<flags>] -P CheckImports.cmake
#        cmake -DLIBRARY=<DLL> -DOBJDUMP=<objdump> -DFORMAT=<pei-* or coff-*> -DALLOWED=<list file> ...
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RefuseLibrary.cmake)
set(windows_dll OFF)
set(required LIBRARY ALLOWED READELF)
if(FORMAT MATCHES "^(pei|coff)-")
  set(windows_dll ON)
  set(required LIBRARY ALLOWED OBJDUMP)
endif()
foreach(var IN LISTS required)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CheckImports.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS "${ALLOWED}" allowed_lines)
set(allowed "")
foreach(line IN LISTS allowed_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  elseif(windows_dll AND NOT line MATCHES "!")
    list(APPEND allowed "msvcrt.dll!${line}")
  elseif(windows_dll OR NOT line MATCHES "!")
    list(APPEND allowed "${line}")
  endif()
endforeach()

set(imported "")
set(defined "")
set(needed "")
set(needed_read ON)
set(bound_outside "")
if(windows_dll)
  execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
                  OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    tea_refuse_library("${LIBRARY}" "${OBJDUMP} cannot read the headers of ${LIBRARY}: ${errors}")
  endif()
  # The import table, "DLL Name: <dll>" and a row "[rva] hint name" for each
  # import (GNU's objdump writes the RVA, LLVM's does not); the export table,
  # "[n] name" rows of GNU's name pointer table, "ordinal 0xRVA name" rows of
  # LLVM's. Brackets would group a CMake list's items: they become '<' '>'.
  string(REPLACE "[" "<" headers "${headers}")
  string(REPLACE "]" ">" headers "${headers}")
  string(REPLACE ";" "," headers "${headers}")
  string(REPLACE "\n" ";" header_lines "${headers}")
  set(table "")
  set(dll "")
  foreach(line IN LISTS header_lines)
    if(line MATCHES "^[ \t]*DLL Name: ([^ \t]+)")
      set(table imports)
      set(dll "${CMAKE_MATCH_1}")
      list(APPEND needed "${dll}")
    elseif(line MATCHES "Ordinal/Name Pointer> Table|^Export Table:")
      set(table exports)
    elseif(line MATCHES "^(There is|The [A-Z][a-z]+ Table|PE File Base Relocations|Resources)")
      set(table "")
    elseif(table STREQUAL "imports" AND line MATCHES "^[ \t]+([0-9a-f]+[ \t]+)?[0-9]+[ \t]+([A-Za-z_.?][^ \t]*)$")
      list(APPEND imported "${dll}!${CMAKE_MATCH_2}")
    elseif(table STREQUAL "exports" AND line MATCHES "^[ \t]*(<[ 0-9]+>|[0-9]+ +0x[0-9a-f]+) +([^ \t]+)$")
      list(APPEND defined "${CMAKE_MATCH_2}")
    endif()
  endforeach()
else()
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

  # "Num: Value Size Type Bind Vis [<localentry>: N] Ndx Name[@version] [(n)]";
  # ppc64le's readelf adds the bracketed column to functions with a local entry
  # point. Local symbols (the ARM linkers' section symbols) are no interface.
  string(REGEX REPLACE "\\[<localentry>: [0-9]+\\] " "" symbol_table "${symbol_table}")
  string(REPLACE "\n" ";" symbol_lines "${symbol_table}")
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

  # "Offset Info Type Symbol-value Symbol-name[@version] + Addend"
  string(REPLACE "\n" ";" relocation_lines "${relocations}")
  foreach(line IN LISTS relocation_lines)
    if(line MATCHES "^ *[0-9a-fA-F]+ +[0-9a-fA-F]+ +R_[A-Z0-9_]+ +[0-9a-fA-F]+ +([^ @]+)")
      if(CMAKE_MATCH_1 IN_LIST defined)
        list(APPEND bound_outside "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES bound_outside)

  if(NEEDS)
    execute_process(COMMAND "${READELF}" -d -W "${LIBRARY}" OUTPUT_VARIABLE dynamic_section RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(needed_read OFF)
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed_lines "${dynamic_section}")
    foreach(line IN LISTS needed_lines)
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
      list(APPEND needed "${name}")
    endforeach()
  endif()
endif()

set(unexpected "")
foreach(symbol IN LISTS imported)
  if(NOT symbol IN_LIST allowed)
    list(APPEND unexpected "${symbol}")
  endif()
endforeach()
list(REMOVE_DUPLICATES unexpected)

set(row_wrong "")
if(NEEDS)
  string(REPLACE "," ";" expected_needs "${NEEDS}")
  list(SORT needed)
  list(SORT expected_needs)
  if(NOT needed_read OR NOT needed STREQUAL expected_needs)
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
# gcov's runtime writes its counts to files named by the environment.
set(coverage_imports "^(__gcov_.*|__llvm_profile_.*|getenv|atoi|(_|f)?open|_?fdopen|fclose|fread|fseek|_?close|_?mkdir|_?getpid|_?access|_locking|fcntl|strcat|strchr|exit)$")
set(coverage_flags "--coverage|-fprofile-")
set(coverage_what "coverage counting, with its runtime")
set(sanitizer_imports "^(__asan_.*|__ubsan_.*|__tsan_.*|__sanitizer_.*|__msan_.*)$")
set(sanitizer_flags "-fsanitize=")
set(sanitizer_what "a sanitizer's runtime")

separate_arguments(flag_words UNIX_COMMAND "${FLAGS}")
# Causes whose imports are found, those the build's flags ask for first:
# another that shares an import with one of them (getenv) is left out.
set(causes_found "")
set(causes_unasked "")
foreach(cause IN LISTS causes)
  set(brought "")
  foreach(symbol IN LISTS unexpected)
    string(REGEX REPLACE "^[^!]*!" "" name "${symbol}")
    if(name MATCHES "${${cause}_imports}")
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
    string(APPEND causes_unasked "\n  ${brought}: ${${cause}_what}; asked for by no flag of the build's own "
                                 "(the compiler's defaults or specs files?)")
  else()
    string(APPEND causes_found "\n  ${brought}: ${${cause}_what}; asked for by ${asking}")
  endif()
endforeach()
if(NOT causes_found)
  set(causes_found "${causes_unasked}")
endif()
if(NOT causes_found)
  set(causes_found "\n  none known: look for the flag or default that brings them in")
endif()

get_filename_component(library_name "${LIBRARY}" NAME)
set(problems "")
if(unexpected)
  list(JOIN unexpected " " names)
  set(why "A C library other than glibc may lack them (musl has no __*_chk function).")
  if(windows_dll)
    set(why "They are more of Windows than the library has been checked with.")
  endif()
  string(APPEND problems
    "${library_name} imports symbols that ${ALLOWED} does not allow: ${names}\n"
    "${why} What brings them in:${causes_found}\n"
    "Build without it; -DTEA_CHECK_IMPORTS=OFF accepts such a library knowingly.\n")
endif()
if(bound_outside)
  list(JOIN bound_outside " " names)
  string(APPEND problems
    "${library_name} reaches its own functions through the dynamic loader: ${names}\n"
    "Another definition of these names in the process would take those calls; call the "
    "library's internal entries instead.\n")
endif()
# The guard read out is a canary that can be forged.
if("__stack_chk_guard" IN_LIST defined)
  string(APPEND problems
    "${library_name} exports its stack protector's guard, __stack_chk_guard, which any caller "
    "can read (GetProcAddress, dlsym) and then overwrite a protected frame unnoticed.\n")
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
