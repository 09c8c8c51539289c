# What the tests and the fuzzers share: the kind of build they run in, the
# sanitizers' settings, the library without its exported main, the
# heap-failure injector and a JNIEnv without a virtual machine.

# A plain build for the machine it runs on: neither sanitized nor cross-built.
# The checks of the build, the key setting and the install rules, which do
# not depend on the target, run in such a build alone, and so does the soak,
# whose memory gate means nothing under an emulator or a sanitizer.
if(NOT TEA_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  set(TEA_HOST_PLAIN_BUILD ON)
else()
  set(TEA_HOST_PLAIN_BUILD OFF)
endif()

# The environment every native test and fuzzer runs in.
set(TEA_TEST_ENV "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1"
                 "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
                 "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")

# The codec and the binding as the library holds them, linked object by
# object into a program that brings its own main (GoogleTest's, libFuzzer's),
# so that the heap-failure injector sees the library's allocations.
add_library(algorithmHttpIotEndDecMervon_without_main INTERFACE)
target_sources(algorithmHttpIotEndDecMervon_without_main INTERFACE
  $<TARGET_OBJECTS:algorithmHttpIotEndDecMervon_codec> $<TARGET_OBJECTS:algorithmHttpIotEndDecMervon_jni>)
target_link_libraries(algorithmHttpIotEndDecMervon_without_main INTERFACE
  algorithmHttpIotEndDecMervon_codec algorithmHttpIotEndDecMervon_jni_headers)

set(tea_test_support ${PROJECT_SOURCE_DIR}/tests/support)
# Routes the whole program's C heap through the failure injector.
add_library(algorithmHttpIotEndDecMervon_alloc_failure OBJECT ${tea_test_support}/alloc_failure.cpp)
target_include_directories(algorithmHttpIotEndDecMervon_alloc_failure PUBLIC ${tea_test_support})
target_link_options(algorithmHttpIotEndDecMervon_alloc_failure INTERFACE
  -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
# The same injector playing a C library whose malloc(0) is null; it takes
# the wrapping from the target above, not its objects.
add_library(algorithmHttpIotEndDecMervon_alloc_zero_size_null OBJECT ${tea_test_support}/alloc_failure.cpp)
target_compile_definitions(algorithmHttpIotEndDecMervon_alloc_zero_size_null PRIVATE ALLOC_FAILURE_ZERO_SIZE_NULL)
target_link_libraries(algorithmHttpIotEndDecMervon_alloc_zero_size_null PUBLIC algorithmHttpIotEndDecMervon_alloc_failure)

add_library(algorithmHttpIotEndDecMervon_fake_jni OBJECT ${tea_test_support}/fake_jni_env.cpp)
target_include_directories(algorithmHttpIotEndDecMervon_fake_jni PUBLIC ${tea_test_support})
target_link_libraries(algorithmHttpIotEndDecMervon_fake_jni PUBLIC algorithmHttpIotEndDecMervon_jni_headers)
