# 32-bit ARM Linux, ARMv7 with hard float (linux-arm), with Debian's
# g++-arm-linux-gnueabihf; qemu-user runs the tests.
#   cmake -S . -B build/arm --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake ...
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TEA_CROSS_TRIPLE arm-linux-gnueabihf)
set(TEA_CROSS_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
# GCC's note that passing some structures changed in GCC 7.1 concerns code
# linked with objects of older compilers, which no build here has.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
