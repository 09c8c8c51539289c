# Prints, through cmake/PlatformTable.cmake, one line "PLATFORM FIELD VALUE"
# for each of FIELDS of each of PLATFORMS (';'-separated), found by the
# platform's name, and "PLATFORM found-by-processor FOUND" for the row that
# its system and the first alternative of its processor find, as a
# toolchain file finds its own.
#   cmake -DSOURCE_DIR=... -DPLATFORMS=... -DFIELDS=... -P print_table_rows.cmake
include(${SOURCE_DIR}/cmake/PlatformTable.cmake)
foreach(platform IN LISTS PLATFORMS)
  tea_platform_row(row PLATFORM ${platform})
  foreach(field IN LISTS FIELDS)
    string(TOUPPER "row_${field}" name)
    string(REPLACE "." "_" name "${name}")
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "tea_platform_row set no ${name} for the field ${field}")
    endif()
    message(STATUS "${platform} ${field} ${${name}}")
  endforeach()
  string(REGEX REPLACE "\\|.*" "" processor "${ROW_PROCESSOR}")
  tea_platform_row(by_processor SYSTEM ${ROW_SYSTEM} PROCESSOR ${processor})
  message(STATUS "${platform} found-by-processor ${BY_PROCESSOR_PLATFORM}")
endforeach()
