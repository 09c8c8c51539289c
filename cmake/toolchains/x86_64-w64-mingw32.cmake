# 64-bit Windows (win32-x86-64), with Debian's g++-mingw-w64-x86-64-posix;
# wine runs the tests.
#   cmake -S . -B build/windows --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake ...
# The JDK's jni.h still comes from the build host (cmake/JniHeaders.cmake),
# with its jni_md.h for Linux, whose types match Windows' on x86-64 but for
# the JNIEXPORT attribute: the library's exports are named by exports.def.
set(TEA_CROSS_PLATFORM win32-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/table-row.cmake)
# The posix thread model, whose C++ runtime has std::mutex, which GoogleTest
# needs; the library takes in nothing of it. Test programs name the stack
# protector at the link, which brings in its libssp, and take the C++
# runtime as a DLL, as they do on Linux: the heap-failure injector then sees
# the library's own allocations, not those of the tests' C++ code.
set(CMAKE_C_COMPILER ${TEA_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEA_CROSS_TRIPLE}-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fstack-protector-strong)
set(CMAKE_RC_COMPILER ${TEA_CROSS_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TEA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TEA_CROSS_WINE ${TEA_CROSS_EMULATOR} NO_CMAKE_FIND_ROOT_PATH)
if(TEA_CROSS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEA_CROSS_WINE})
endif()
