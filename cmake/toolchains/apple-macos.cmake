# Shared by the macOS toolchain files beside it: the row of TEA_CROSS_PLATFORM
# built with Debian's clang 14 and ld64.lld 14 and the header-only part of
# Debian's libc++ 14, against the macOS 11 headers and libSystem stub of the
# pinned Zig release (zig-release.cmake), for the minimum macOS version the
# row's target triple names. No program of the target runs here: the
# finished library is called under the CPU emulator of tests/emulated/.
include(${CMAKE_CURRENT_LIST_DIR}/table-row.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zig-release.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${TEA_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${TEA_CROSS_TRIPLE})
string(REGEX REPLACE "^([^-]+)-.*" "\\1" tea_macos_arch ${TEA_CROSS_TRIPLE})
string(REPLACE arm64 aarch64 tea_macos_sdk_arch ${tea_macos_arch})
set(CMAKE_OSX_SYSROOT ${TEA_ZIG_RELEASE_DIR}/macos-${tea_macos_sdk_arch}-sdk)
set(CMAKE_OSX_ARCHITECTURES ${tea_macos_arch})
# Debian's clang would look for libstdc++ on every target.
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)

# Mach-O is linked by lld's ld64 port, which clang hands the minimum version
# in the spelling of Apple's ld64 from version 520 on. Nothing of a C++
# runtime is linked: macOS's libc++ would be one more library to need.
find_program(TEA_LD64_LLD ld64.lld-14 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
# ld64.lld 14 hashes the file for its UUID in pieces of a number set by its
# threads: one thread makes the UUID the same on machines of any size.
set(tea_macos_link_flags "--ld-path=${TEA_LD64_LLD} -mlinker-version=711 -nostdlib++ -Wl,--threads=1")
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${tea_macos_link_flags})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${tea_macos_link_flags})
set(CMAKE_EXE_LINKER_FLAGS_INIT ${tea_macos_link_flags})
foreach(tool ar ranlib nm objdump strip install-name-tool)
  string(TOUPPER ${tool} tool_variable)
  string(REPLACE "-" "_" tool_variable ${tool_variable})
  find_program(CMAKE_${tool_variable} llvm-${tool}-14 NO_CMAKE_FIND_ROOT_PATH)
endforeach()

set(CMAKE_FIND_ROOT_PATH ${CMAKE_OSX_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
