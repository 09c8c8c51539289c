# s390x Linux, with Debian's g++-s390x-linux-gnu; qemu-user runs the tests.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TEA_CROSS_TRIPLE s390x-linux-gnu)
set(TEA_CROSS_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
