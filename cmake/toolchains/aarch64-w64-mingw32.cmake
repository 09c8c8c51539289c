# Windows on arm64 (win32-aarch64), with the clang, lld and MinGW-w64 runtime
# of the pinned Zig release (zig-release.cmake): Debian has no MinGW-w64 for
# arm64. No program of the target runs here: the finished library is called
# under the CPU emulator of tests/emulated/.
#   cmake -S . -B build/win32-aarch64 --toolchain cmake/toolchains/aarch64-w64-mingw32.cmake ...
# The JDK's jni.h still comes from the build host (cmake/JniHeaders.cmake),
# with its jni_md.h for Linux, whose types match Windows' on arm64 but for
# the JNIEXPORT attribute: the library's exports are named by exports.def.
set(TEA_CROSS_PLATFORM win32-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/table-row.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zig-release.cmake)
set(CMAKE_C_COMPILER ${TEA_ZIG_RELEASE_DIR}/aarch64-windows-gnu-cc)
set(CMAKE_CXX_COMPILER ${TEA_ZIG_RELEASE_DIR}/aarch64-windows-gnu-c++)
# CMake's checks of the compiler build archives, not programs: a program
# would have zig build the MinGW runtime once more, unoptimised, into its
# cache. The optimised one is built by scripts/zig_release.sh.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# zig's compiler writes CodeView debugging records, which name the build
# folder, into every object unless told not to, and the static archive keeps
# them: a Debug build's -g, after these flags, still asks for them.
set(CMAKE_C_FLAGS_INIT -g0)
set(CMAKE_CXX_FLAGS_INIT -g0)
# Nothing of a C++ runtime is linked: the library's C++ needs none, and zig
# would otherwise build and link its libc++ and libunwind.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-nostdlib++ -s")
set(CMAKE_MODULE_LINKER_FLAGS_INIT -nostdlib++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)
foreach(tool ar ranlib nm objdump strip rc)
  string(TOUPPER ${tool} tool_variable)
  find_program(CMAKE_${tool_variable} llvm-${tool}-14 NO_CMAKE_FIND_ROOT_PATH)
endforeach()

set(CMAKE_FIND_ROOT_PATH ${TEA_ZIG_RELEASE_DIR}/release/lib/libc)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
