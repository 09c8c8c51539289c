# Shared by the Linux toolchain files beside it: the target of the row of
# TEA_CROSS_PLATFORM built with Debian's cross compiler for its triple
# (g++-<triple>), its C library and headers under /usr/<triple>, and tests
# run on the build host by the row's qemu-user.
# The JDK's jni.h still comes from the build host (cmake/JniHeaders.cmake),
# and so do javac, jar and every other program.
include(${CMAKE_CURRENT_LIST_DIR}/table-row.cmake)
set(CMAKE_C_COMPILER ${TEA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TEA_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TEA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs every test executable through it; -L makes the target's dynamic
# loader and C library, which the cross toolchain keeps under /usr/<triple>,
# the ones the program sees as /lib.
find_program(TEA_CROSS_QEMU ${TEA_CROSS_EMULATOR} NO_CMAKE_FIND_ROOT_PATH)
if(TEA_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEA_CROSS_QEMU} -L /usr/${TEA_CROSS_TRIPLE})
endif()
