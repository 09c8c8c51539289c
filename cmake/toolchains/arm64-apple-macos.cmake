# macOS on Apple silicon (darwin-aarch64), with Debian's clang and ld64.lld
# (apple-macos.cmake); the library is signed ad hoc by the linker, as macOS
# requires of all arm64 code.
#   cmake -S . -B build/darwin-aarch64 --toolchain cmake/toolchains/arm64-apple-macos.cmake ...
set(TEA_CROSS_PLATFORM darwin-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/apple-macos.cmake)
