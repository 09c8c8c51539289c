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

# Hardening: a canary in every function that keeps an array or an
# address-taken local, probes that keep a large frame from stepping over the
# stack's guard page, and a landing instruction at every function an indirect
# call may reach (endbr64 on x86-64; on aarch64 BTI, with the return address
# signed by PAC).
#
# _FORTIFY_SOURCE is turned off, also where the compiler sets it by default
# (Ubuntu): it makes printf, memcpy and memset into __printf_chk,
# __memcpy_chk and __memset_chk, which musl lacks, and the short list of C
# library imports that tests/check_library.sh holds the library to is what
# lets the glibc build load unchanged in a musl process.
# The landing instruction's option is the platform's, from cmake/platforms.txt.
#
# A packager's control-flow integrity (-fsanitize=cfi) takes its place with
# clang before 16: those versions lay out CFI's jump tables in slots too
# small for an entry once -fcf-protection adds its landing instruction, so a
# call through a table of forms lands inside the wrong entry and traps. The
# packager's request is the stronger check of the two.
set(tea_landing_option ${TEA_PLATFORM_HARDENING})
string(TOUPPER "${CMAKE_BUILD_TYPE}" tea_build_type)
set(tea_requested_flags "${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_${tea_build_type}} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${tea_build_type}}")
if(tea_landing_option MATCHES "^-fcf-protection" AND tea_requested_flags MATCHES "-fsanitize=([^ ]*,)?cfi"
   AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(WARNING "-fsanitize=cfi with clang ${CMAKE_CXX_COMPILER_VERSION}: the library is built without "
                  "${tea_landing_option}, whose landing instructions overflow the slots of CFI's jump "
                  "tables in these clang versions: the first call through a table would trap. "
                  "clang 16 and later keep both.")
  set(tea_landing_option "")
endif()
# clang has stack-clash probes for ELF only, and warns on Mach-O and PE
# (macOS, and arm64 Windows, built with clang).
set(tea_clash_probes $<NOT:$<OR:$<PLATFORM_ID:Darwin>,$<AND:$<PLATFORM_ID:Windows>,$<C_COMPILER_ID:Clang>>>>)
target_compile_options(algorithmHttpIotEndDecMervon_build_options INTERFACE
  -fstack-protector-strong $<${tea_clash_probes}:-fstack-clash-protection> -U_FORTIFY_SOURCE ${tea_landing_option})

# libstdc++'s assertions (-D_GLIBCXX_ASSERTIONS, in Fedora's, RHEL's and
# openSUSE's default flags) are turned off for the same reason: with
# link-time optimisation their failure handler takes libstdc++'s terminate
# handler and the unwinder into the library, and with them getenv, abort,
# the thread functions and the loader's _dl_find_object, which musl lacks.
# The codec's lengths are checked where they come in, and the fuzzers run it
# under the sanitizers' bounds checks.
target_compile_options(algorithmHttpIotEndDecMervon_build_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-U_GLIBCXX_ASSERTIONS>)

# Both in the spelling packagers use, -Wp,-D_FORTIFY_SOURCE=3 and
# -Wp,-D_GLIBCXX_ASSERTIONS: GCC and clang hand -Wp, options to the
# preprocessor after every -D and -U of their own, so the -U above no longer
# undoes them. The same spelling, after the user's flags, undoes every form.
# The post-build import check of the library (cmake/CheckImports.cmake)
# catches whatever else would bring such imports in.
target_compile_options(algorithmHttpIotEndDecMervon_build_options INTERFACE
  -Wp,-U_FORTIFY_SOURCE $<$<COMPILE_LANGUAGE:CXX>:-Wp,-U_GLIBCXX_ASSERTIONS>)
