# Finds this build's row of cmake/platforms.txt, once, and sets from it
#   TEA_PLATFORM            the jar folder (linux-x86-64)
#   TEA_PLATFORM_ISA        codec/arch/<isa> with code for its instruction set, or empty
#   TEA_PLATFORM_HARDENING  the compiler option for its landing instructions, or empty
#   TEA_PLATFORM_TRIPLE     its target triple, or empty
#   TEA_PLATFORM_MUSL       the Debian package of its musl compiler and loader, or empty
# and the row's other fields as TEA_PLATFORM_<FIELD> (cmake/PlatformTable.cmake).
# A target outside the table still builds, with the portable code alone and
# a folder named after the system and processor, which no loader looks in.
include(${CMAKE_CURRENT_LIST_DIR}/PlatformTable.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEA_PLATFORMS_FILE})

tea_platform_row(TEA_PLATFORM SYSTEM ${CMAKE_SYSTEM_NAME} PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
set(TEA_PLATFORM ${TEA_PLATFORM_PLATFORM})
if(NOT TEA_PLATFORM)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" TEA_PLATFORM)
  message(WARNING "${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR} has no row in ${TEA_PLATFORMS_FILE}: "
                  "built as ${TEA_PLATFORM} with the portable code alone")
endif()
message(STATUS "Platform: ${TEA_PLATFORM}")
