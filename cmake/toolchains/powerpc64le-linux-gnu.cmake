# ppc64le Linux, with Debian's g++-powerpc64le-linux-gnu; qemu-user runs the tests.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TEA_CROSS_TRIPLE powerpc64le-linux-gnu)
set(TEA_CROSS_QEMU_NAME qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
