# Checks a finished ELF shared library as the dynamic loader will see it, so
# that a packager's flags that change it fail the build rather than a
# process that loads it later:
#   - it imports only the symbols of ALLOWED (one a line, '#' comments): a C
#     library other than glibc (musl) must be able to resolve every one;
#   - no dynamic relocation names a function the library defines itself: such
#     a call goes through the loader, which may bind it to a function of the
#     same name elsewhere in the process.
# usage: cmake -DLIBRARY=<file> -DREADELF=<readelf> -DALLOWED=<list file> -P CheckImports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var LIBRARY READELF ALLOWED)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "CheckImports.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND "${READELF}" --dyn-syms -W "${LIBRARY}"
                OUTPUT_VARIABLE symbol_table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read the dynamic symbols of ${LIBRARY}")
endif()
execute_process(COMMAND "${READELF}" --relocs -W "${LIBRARY}"
                OUTPUT_VARIABLE relocations RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} cannot read the relocations of ${LIBRARY}")
endif()

file(STRINGS "${ALLOWED}" allowed_lines)
set(allowed "")
foreach(line IN LISTS allowed_lines)
  string(STRIP "${line}" line)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    list(APPEND allowed "${line}")
  endif()
endforeach()

# "Num: Value Size Type Bind Vis Ndx Name[@version] [(n)]"; local symbols
# (the ARM linkers' section symbols) are no interface.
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

get_filename_component(library_name "${LIBRARY}" NAME)
set(problems "")
if(unexpected)
  list(JOIN unexpected " " names)
  string(APPEND problems
    "${library_name} imports symbols that ${ALLOWED} does not allow: ${names}\n"
    "A C library other than glibc may lack them (musl has no __*_chk function). Find the flag "
    "that brings them in (fortification the build does not undo, profiling, another runtime) "
    "and build without it; -DTEA_CHECK_IMPORTS=OFF accepts such a library knowingly.\n")
endif()
if(bound_outside)
  list(JOIN bound_outside " " names)
  string(APPEND problems
    "${library_name} reaches its own functions through the dynamic loader: ${names}\n"
    "Another definition of these names in the process would take those calls; call the "
    "library's internal entries instead.\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
