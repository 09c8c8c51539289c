# s390x Linux, with Debian's g++-s390x-linux-gnu; qemu-user runs the tests.
set(TEA_CROSS_PLATFORM linux-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
