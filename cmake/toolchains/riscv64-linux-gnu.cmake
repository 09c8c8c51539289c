# riscv64 Linux, with Debian's g++-riscv64-linux-gnu; qemu-user runs the tests.
set(TEA_CROSS_PLATFORM linux-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
