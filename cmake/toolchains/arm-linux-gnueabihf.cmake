# 32-bit ARM Linux, ARMv7 with hard float (linux-arm), with Debian's
# g++-arm-linux-gnueabihf; qemu-user runs the tests.
#   cmake -S . -B build/arm --toolchain cmake/toolchains/arm-linux-gnueabihf.cmake ...
set(TEA_CROSS_PLATFORM linux-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
# GCC's note that passing some structures changed in GCC 7.1 concerns code
# linked with objects of older compilers, which no build here has.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
