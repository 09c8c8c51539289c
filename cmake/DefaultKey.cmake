# The default cipher key comes from the build, never from the source tree:
#   -DTEA_DEFAULT_KEY=<32 hex digits>        the 16 key bytes in order, or
#   -DTEA_DEFAULT_KEY_FILE=<path>            a file holding those digits
#                                            (white space ignored).
# The value is never printed, whichever setting it arrives in. Configure
# checks it early; then every build reads it again and rewrites the generated
# files only when the digits differ, so the library and the jar follow the
# key's contents, not its file's timestamp. The generated files live in an
# owner-only folder of the build tree:
#   default_key.inc   the key as a C initialiser list, for the cipher unit;
#   default_key.hex   the 32 digits, for the tests' reference models;
#   default_key.kcv   the key's check value (tea_key_check_value), for the
#                     jar's manifest; configure and the build print it.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(TEA_DEFAULT_KEY "" CACHE STRING "Default cipher key: 32 hex digits (the 16 key bytes in order)")
  # A -DTEA_DEFAULT_KEY_FILE=<path> without a type would be taken by a
  # FILEPATH declaration as a list of paths, cut at each ';', each part made
  # absolute and its backslashes turned into slashes. Such an entry only gets
  # its type, and keeps the path as given; a relative one is resolved in
  # tea_configure_default_key.
  get_property(tea_key_file_type CACHE TEA_DEFAULT_KEY_FILE PROPERTY TYPE)
  if(tea_key_file_type STREQUAL "UNINITIALIZED")
    set_property(CACHE TEA_DEFAULT_KEY_FILE PROPERTY TYPE FILEPATH)
    set_property(CACHE TEA_DEFAULT_KEY_FILE PROPERTY HELPSTRING
                 "File holding the default cipher key as 32 hex digits")
  else()
    set(TEA_DEFAULT_KEY_FILE "" CACHE FILEPATH "File holding the default cipher key as 32 hex digits")
  endif()
  mark_as_advanced(TEA_DEFAULT_KEY)
endif()

# A key file is a few lines of digits; anything longer is not one, and a
# device such as /dev/zero must not be read to its end.
set(TEA_KEY_FILE_MAX_BYTES 4096)

# Sets <out> to the 32 digits of the key in <text>, or stops with a message
# that says what is wrong and never the value.
function(tea_key_digits text origin out)
  string(REGEX REPLACE "[ \t\r\n]" "" hex "${text}")
  string(LENGTH "${hex}" digits)
  if(NOT hex MATCHES "^[0-9A-Fa-f]*$")
    message(FATAL_ERROR "${origin} must hold exactly 32 hex digits (the 16 key bytes in order); "
                        "it holds a character that is not a hex digit.")
  elseif(NOT digits EQUAL 32)
    message(FATAL_ERROR "${origin} must hold exactly 32 hex digits (the 16 key bytes in order); "
                        "it holds ${digits}.")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Sets <out> to the 32 digits held by the file <path>. Read as bytes first:
# a NUL would end CMake's string early and silently shorten the key.
function(tea_key_file_digits path out)
  set(origin "The file named by TEA_DEFAULT_KEY_FILE")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "TEA_DEFAULT_KEY_FILE names no readable file.")
  endif()
  math(EXPR limit "${TEA_KEY_FILE_MAX_BYTES} + 1")
  file(READ "${path}" bytes LIMIT ${limit} HEX)
  string(LENGTH "${bytes}" hex_length)
  math(EXPR size "${hex_length} / 2")
  if(size GREATER TEA_KEY_FILE_MAX_BYTES)
    message(FATAL_ERROR "${origin} is longer than ${TEA_KEY_FILE_MAX_BYTES} bytes; it should hold "
                        "32 hex digits.")
  endif()
  # Each byte as two hex characters: a digit 0-9, A-F or a-f, or a space, tab,
  # carriage return or line feed.
  if(NOT bytes MATCHES "^(3[0-9]|4[1-6]|6[1-6]|09|0a|0d|20)*$")
    message(FATAL_ERROR "${origin} must hold only hex digits and white space; it holds another "
                        "byte (a NUL or other control character, or a non-ASCII byte).")
  endif()
  file(READ "${path}" text)
  tea_key_digits("${text}" "${origin}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Writes <content> to <path>, owner-only, touching the file only when the
# content changes.
function(tea_write_private path content)
  file(WRITE "${path}.new" "${content}")
  file(CHMOD "${path}.new" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.new")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()

# Sets <out> to the 16 lower-case hex digits of TEA's cipher of the block
# <plain> (16 hex digits) under the key <key> (32 hex digits), both read as
# big-endian words as the codec reads them. CMake's integers are wider than a
# word, so each sum is cut back to a word once its carries are in.
function(tea_encrypt_block key plain out)
  foreach(i RANGE 3)
    math(EXPR start "${i} * 8")
    string(SUBSTRING "${key}" ${start} 8 word)
    math(EXPR k${i} "0x${word}")
  endforeach()
  string(SUBSTRING "${plain}" 0 8 word)
  math(EXPR v0 "0x${word}")
  string(SUBSTRING "${plain}" 8 8 word)
  math(EXPR v1 "0x${word}")
  set(sum 0)
  foreach(cycle RANGE 1 32)
    math(EXPR sum "(${sum} + 0x9E3779B9) & 0xFFFFFFFF")
    math(EXPR v0 "(${v0} + (((${v1} << 4) + ${k0}) ^ (${v1} + ${sum}) ^ ((${v1} >> 5) + ${k1}))) & 0xFFFFFFFF")
    math(EXPR v1 "(${v1} + (((${v0} << 4) + ${k2}) ^ (${v0} + ${sum}) ^ ((${v0} >> 5) + ${k3}))) & 0xFFFFFFFF")
  endforeach()
  set(cipher "")
  foreach(word IN ITEMS ${v0} ${v1})
    # Set above the word so that its leading zeros show, then dropped.
    math(EXPR word "${word} + 0x100000000" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${word}" 3 8 digits)
    string(APPEND cipher "${digits}")
  endforeach()
  string(TOLOWER "${cipher}" cipher)
  set(${out} "${cipher}" PARENT_SCOPE)
endfunction()

# Sets <out> to the check value of the key <hex>: the first three bytes of
# the cipher of one zero block under it, as six lower-case hex digits. It
# tells keys apart without giving one away, and the command line works out
# the same value through the library it loads.
function(tea_key_check_value hex out)
  tea_encrypt_block("${hex}" 0000000000000000 cipher)
  string(SUBSTRING "${cipher}" 0 6 value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Writes default_key.inc, default_key.hex and default_key.kcv for the key in
# the file <source> into <dir>, and prints the check value when it is new.
# Runs at build time through GenerateDefaultKey.cmake.
function(tea_generate_default_key source dir)
  tea_key_file_digits("${source}" hex)
  file(MAKE_DIRECTORY "${dir}")
  file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," initialiser "${hex}")
  tea_write_private("${dir}/default_key.inc" "${initialiser}\n")
  tea_write_private("${dir}/default_key.hex" "${hex}\n")
  tea_key_check_value("${hex}" check_value)
  set(before "")
  if(EXISTS "${dir}/default_key.kcv")
    file(READ "${dir}/default_key.kcv" before)
  endif()
  if(NOT before STREQUAL "${check_value}\n")
    message(STATUS "The default key's check value: ${check_value}")
  endif()
  tea_write_private("${dir}/default_key.kcv" "${check_value}\n")
endfunction()

# Checks the setting at configure time and adds the target <target>, which
# regenerates the key files in <dir> at every build.
function(tea_configure_default_key target dir)
  if(PROJECT_SOURCE_DIR STREQUAL PROJECT_BINARY_DIR)
    message(FATAL_ERROR "Build in a folder of its own (cmake -S . -B build): an in-source build "
                        "would write the generated default key into the source tree.")
  endif()
  if(NOT TEA_DEFAULT_KEY STREQUAL "" AND NOT TEA_DEFAULT_KEY_FILE STREQUAL "")
    message(FATAL_ERROR "Set only one of TEA_DEFAULT_KEY and TEA_DEFAULT_KEY_FILE.")
  endif()
  file(MAKE_DIRECTORY "${dir}")
  file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(NOT TEA_DEFAULT_KEY STREQUAL "")
    tea_key_digits("${TEA_DEFAULT_KEY}" "TEA_DEFAULT_KEY" hex)
    # The build reads an inline key from a private copy, as it reads a file.
    set(source "${dir}/inline_key.txt")
    tea_write_private("${source}" "${hex}\n")
  elseif(NOT TEA_DEFAULT_KEY_FILE STREQUAL "")
    # A relative path is taken from the folder cmake runs in, as CMake takes
    # relative paths given on its command line, and is kept absolute from then on.
    # The path's characters stay as they are, ';' and '\' included: set()
    # would treat a FILEPATH value as a list of paths with '/' separators.
    set(source "${TEA_DEFAULT_KEY_FILE}")
    if(NOT IS_ABSOLUTE "${source}")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "$ENV{PWD}" NORMALIZE)
      set_property(CACHE TEA_DEFAULT_KEY_FILE PROPERTY VALUE "${source}")
    endif()
    tea_key_file_digits("${source}" hex)
  else()
    message(FATAL_ERROR
      "No default cipher key. Configure with -DTEA_DEFAULT_KEY=<32 hex digits> or "
      "-DTEA_DEFAULT_KEY_FILE=<file holding 32 hex digits>. The key words 0, 0, 0 "
      "select this key, and it must equal the default key of the peers.")
  endif()
  tea_key_check_value("${hex}" check_value)
  message(STATUS "The default key's check value: ${check_value}")
  # The build takes the key file's path from a file rather than its command
  # line, where a path's '$<...>' would read as a generator expression and
  # its ';' as a list separator.
  tea_write_private("${dir}/key_source.txt" "${source}")
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} "-DTEA_KEY_SOURCE_FILE=${dir}/key_source.txt" "-DTEA_KEY_DIR=${dir}"
            -P ${PROJECT_SOURCE_DIR}/cmake/GenerateDefaultKey.cmake
    BYPRODUCTS ${dir}/default_key.inc ${dir}/default_key.hex ${dir}/default_key.kcv
    COMMENT "Checking the default key"
    VERBATIM)
endfunction()
