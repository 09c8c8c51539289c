# macOS on Intel (darwin-x86-64), with Debian's clang and ld64.lld
# (apple-macos.cmake). It also serves an x86-64 JVM under Rosetta 2 on
# Apple silicon.
#   cmake -S . -B build/darwin-x86-64 --toolchain cmake/toolchains/x86_64-apple-macos.cmake ...
set(TEA_CROSS_PLATFORM darwin-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/apple-macos.cmake)
