# The least a consumer's own toolchain file says to build for 64-bit Windows
# with MinGW: none of the project's settings, libssp or search paths.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
