# Finds this build's row of cmake/platforms.txt, once, and sets from it
#   TEA_PLATFORM            the jar folder (linux-x86-64)
#   TEA_PLATFORM_ISA        codec/arch/<isa> with code for its instruction set, or empty
#   TEA_PLATFORM_HARDENING  the compiler option for its landing instructions, or empty
#   TEA_PLATFORM_TRIPLE     its target triple, or empty
#   TEA_PLATFORM_MUSL       the Debian package of its musl compiler and loader, or empty
# A target outside the table still builds, with the portable code alone and
# a folder named after the system and processor, which no loader looks in.
set(TEA_PLATFORMS_FILE ${CMAKE_CURRENT_LIST_DIR}/platforms.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEA_PLATFORMS_FILE})

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" tea_processor)
set(TEA_PLATFORM "")
file(STRINGS ${TEA_PLATFORMS_FILE} tea_platform_rows REGEX "^[^#]")
foreach(row IN LISTS tea_platform_rows)
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(GET row 1 system)
  list(GET row 2 processor)
  if(system STREQUAL CMAKE_SYSTEM_NAME AND tea_processor MATCHES "^(${processor})$")
    list(GET row 0 TEA_PLATFORM)
    list(GET row 8 TEA_PLATFORM_ISA)
    list(GET row 9 TEA_PLATFORM_HARDENING)
    list(GET row 4 TEA_PLATFORM_TRIPLE)
    list(GET row 16 TEA_PLATFORM_MUSL)
    break()
  endif()
endforeach()
if(NOT TEA_PLATFORM)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${tea_processor}" TEA_PLATFORM)
  set(TEA_PLATFORM_ISA -)
  set(TEA_PLATFORM_HARDENING -)
  set(TEA_PLATFORM_TRIPLE -)
  set(TEA_PLATFORM_MUSL -)
  message(WARNING "${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR} has no row in ${TEA_PLATFORMS_FILE}: "
                  "built as ${TEA_PLATFORM} with the portable code alone")
endif()
foreach(column TEA_PLATFORM_ISA TEA_PLATFORM_HARDENING TEA_PLATFORM_TRIPLE TEA_PLATFORM_MUSL)
  if(${column} STREQUAL "-")
    set(${column} "")
  endif()
endforeach()
message(STATUS "Platform: ${TEA_PLATFORM}")
