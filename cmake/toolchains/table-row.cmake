# Shared by the toolchain files beside it: the row of TEA_CROSS_PLATFORM in
# cmake/platforms.txt as TEA_CROSS_<FIELD> (TEA_CROSS_TRIPLE, TEA_CROSS_EMULATOR,
# ...), and the system and processor it names, so that cmake/Platform.cmake
# finds that row again. The processor is the first name its expression allows.
include(${CMAKE_CURRENT_LIST_DIR}/../PlatformTable.cmake)
set(tea_cross_platform ${TEA_CROSS_PLATFORM})
tea_platform_row(TEA_CROSS PLATFORM ${tea_cross_platform})
if(NOT TEA_CROSS_PLATFORM)
  message(FATAL_ERROR "${CMAKE_PARENT_LIST_FILE}: no row ${tea_cross_platform} in ${TEA_PLATFORMS_FILE}")
endif()
set(CMAKE_SYSTEM_NAME ${TEA_CROSS_SYSTEM})
string(REGEX REPLACE "\\|.*" "" CMAKE_SYSTEM_PROCESSOR "${TEA_CROSS_PROCESSOR}")
