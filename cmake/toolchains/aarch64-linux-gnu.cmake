# 64-bit ARM Linux (linux-aarch64), with Debian's g++-aarch64-linux-gnu;
# qemu-user runs the tests.
#   cmake -S . -B build/aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake ...
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TEA_CROSS_TRIPLE aarch64-linux-gnu)
set(TEA_CROSS_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
