# The default cipher key comes from the build, never from the source tree:
#   -DTEA_DEFAULT_KEY=<32 hex digits>        the 16 key bytes in order, or
#   -DTEA_DEFAULT_KEY_FILE=<path>            a file holding those digits
#                                            (white space ignored).
# The value is never printed. It is written, as a C initialiser list, to
# <dir>/default_key.inc for the cipher unit to include.
set(TEA_DEFAULT_KEY "" CACHE STRING "Default cipher key: 32 hex digits (the 16 key bytes in order)")
set(TEA_DEFAULT_KEY_FILE "" CACHE FILEPATH "File holding the default cipher key as 32 hex digits")
mark_as_advanced(TEA_DEFAULT_KEY)

function(tea_configure_default_key dir)
  if(NOT TEA_DEFAULT_KEY STREQUAL "" AND NOT TEA_DEFAULT_KEY_FILE STREQUAL "")
    message(FATAL_ERROR "Set only one of TEA_DEFAULT_KEY and TEA_DEFAULT_KEY_FILE.")
  endif()
  if(NOT TEA_DEFAULT_KEY STREQUAL "")
    set(hex "${TEA_DEFAULT_KEY}")
    set(origin "TEA_DEFAULT_KEY")
  elseif(NOT TEA_DEFAULT_KEY_FILE STREQUAL "")
    get_filename_component(key_file "${TEA_DEFAULT_KEY_FILE}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
    if(NOT EXISTS "${key_file}" OR IS_DIRECTORY "${key_file}")
      message(FATAL_ERROR "TEA_DEFAULT_KEY_FILE names no readable file: ${key_file}")
    endif()
    file(READ "${key_file}" hex)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${key_file}")
    set(origin "The file named by TEA_DEFAULT_KEY_FILE")
  else()
    message(FATAL_ERROR
      "No default cipher key. Configure with -DTEA_DEFAULT_KEY=<32 hex digits> or "
      "-DTEA_DEFAULT_KEY_FILE=<file holding 32 hex digits>. The key words 0, 0, 0 "
      "select this key, and it must equal the default key of the peers.")
  endif()
  string(REGEX REPLACE "[ \t\r\n]" "" hex "${hex}")
  string(LENGTH "${hex}" digits)
  if(NOT hex MATCHES "^[0-9A-Fa-f]*$")
    message(FATAL_ERROR "${origin} must hold exactly 32 hex digits (the 16 key bytes in order); "
                        "it holds a character that is not a hex digit.")
  elseif(NOT digits EQUAL 32)
    message(FATAL_ERROR "${origin} must hold exactly 32 hex digits (the 16 key bytes in order); "
                        "it holds ${digits}.")
  endif()
  string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," initialiser "${hex}")
  file(CONFIGURE OUTPUT "${dir}/default_key.inc" CONTENT "${initialiser}\n" @ONLY)
endfunction()
