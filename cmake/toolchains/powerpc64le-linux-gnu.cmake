# ppc64le Linux, with Debian's g++-powerpc64le-linux-gnu; qemu-user runs the tests.
set(TEA_CROSS_PLATFORM linux-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
