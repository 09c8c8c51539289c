# riscv64 Linux, with Debian's g++-riscv64-linux-gnu; qemu-user runs the tests.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(TEA_CROSS_TRIPLE riscv64-linux-gnu)
set(TEA_CROSS_QEMU_NAME qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
