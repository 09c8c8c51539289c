# How the library's own code is compiled, in one place: the objects of codec/
# and jni/ link algorithmHttpIotEndDecMervon_build_options.
#
# Release builds at -O2 rather than CMake's -O3: it is the level at which the
# codec's loops were tuned and every figure in the README was measured, and
# -O3 would change the code those figures describe. Changed for this
# project's folders only; Debug, RelWithDebInfo and MinSizeRel keep their
# own levels.
foreach(lang C CXX)
  string(REGEX REPLACE "(^| )-O3( |$)" "\\1-O2\\2" CMAKE_${lang}_FLAGS_RELEASE "${CMAKE_${lang}_FLAGS_RELEASE}")
endforeach()

add_library(algorithmHttpIotEndDecMervon_build_options INTERFACE)
target_compile_options(algorithmHttpIotEndDecMervon_build_options INTERFACE
  -Wall -Wextra -Wconversion -Wshadow
  # The codec reports failure by a null result and holds no state that a
  # type lookup would need: exceptions and RTTI would only add tables.
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
