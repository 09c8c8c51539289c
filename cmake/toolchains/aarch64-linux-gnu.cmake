# 64-bit ARM Linux (linux-aarch64), with Debian's g++-aarch64-linux-gnu;
# qemu-user runs the tests.
#   cmake -S . -B build/aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake ...
set(TEA_CROSS_PLATFORM linux-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
