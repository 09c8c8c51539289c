# Decides whether the test suite is built, as TEA_TESTS_ENABLED, from
# TEA_BUILD_TESTS and the tools the tests need besides the build's own.
# AUTO builds the tests when every tool is here, and otherwise says what is
# missing and goes on: whoever wants the library and its jar alone never has
# to install a test tool. ON stops the configure that lacks one. A top-level
# configure says in one line whether it builds the tests and why: they take
# longer to build than the library.
# Finds, for tests/CMakeLists.txt:
#   GTest::gtest            GoogleTest of the build host (native builds)
#   TEA_GOOGLETEST_SOURCE_DIR  its sources, built with the cross compiler (cross builds)
#   TEA_JUNIT_JAR           JUnit 5's console launcher
#   TEA_MUSL_GCC            the row's musl compiler, for the musl tests (TEA_TEST_MUSL_LOADING)
#   TEA_CLANG_FORMAT        clang-format of the project's style (native builds)

set(TEA_TESTS_ENABLED OFF)
if(NOT TEA_BUILD_TESTS)
  if(PROJECT_IS_TOP_LEVEL)
    message(STATUS "The tests are left out: TEA_BUILD_TESTS=${TEA_BUILD_TESTS}")
  endif()
  return()
endif()
if(NOT TEA_BUILD_JAVA)
  if(TEA_BUILD_TESTS STREQUAL "AUTO")
    message(STATUS "The tests are left out: they drive the binding through its Java class (TEA_BUILD_JAVA=OFF)")
    return()
  endif()
  message(FATAL_ERROR "The tests drive the binding through its Java class: configure them with "
                      "TEA_BUILD_JAVA=ON, or turn them off with -DTEA_BUILD_TESTS=OFF.")
endif()

set(tea_missing_test_tools "")
if(CMAKE_CROSSCOMPILING)
  # Debian's GoogleTest libraries are built for the build host; its sources
  # build for any target.
  set(TEA_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources, built with the cross compiler in a cross build")
  if(NOT EXISTS ${TEA_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    list(APPEND tea_missing_test_tools "GoogleTest's sources in ${TEA_GOOGLETEST_SOURCE_DIR} (Debian's googletest)")
  endif()
else()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND tea_missing_test_tools "GoogleTest (Debian's libgtest-dev)")
  endif()
  # The layout of .clang-format is clang-format 14's; another version lays
  # out some lines differently.
  find_program(TEA_CLANG_FORMAT clang-format-14)
  if(NOT TEA_CLANG_FORMAT)
    list(APPEND tea_missing_test_tools "clang-format-14 (Debian's clang-format-14)")
  endif()
endif()

# A cross build runs the Java tests only in a JVM of its target.
if(NOT CMAKE_CROSSCOMPILING OR TEA_TEST_JAVA)
  set(TEA_JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar)
  if(NOT EXISTS ${TEA_JUNIT_JAR})
    list(APPEND tea_missing_test_tools "JUnit 5's console launcher ${TEA_JUNIT_JAR} (Debian's junit5)")
  endif()
endif()

# The glibc build of this row, loaded by programs of musl (Alpine's C
# library), built with Debian's musl compiler of the row's processor.
set(TEA_TEST_MUSL_LOADING OFF)
if(NOT TEA_SANITIZE AND TEA_PLATFORM_MUSL)
  set(TEA_TEST_MUSL_LOADING ON)
  string(REPLACE "-gnu" "-musl" tea_musl_triple ${TEA_PLATFORM_TRIPLE})
  find_program(TEA_MUSL_GCC ${tea_musl_triple}-gcc NO_CMAKE_FIND_ROOT_PATH)
  if(NOT TEA_MUSL_GCC)
    list(APPEND tea_missing_test_tools "${tea_musl_triple}-gcc for the musl tests (Debian's ${TEA_PLATFORM_MUSL})")
  endif()
endif()

if(NOT tea_missing_test_tools)
  set(TEA_TESTS_ENABLED ON)
  if(TEA_BUILD_TESTS STREQUAL "AUTO")
    message(STATUS "The tests are built: their tools are installed (TEA_BUILD_TESTS=AUTO; OFF leaves them out)")
  else()
    message(STATUS "The tests are built: TEA_BUILD_TESTS=${TEA_BUILD_TESTS}")
  endif()
  return()
endif()
list(JOIN tea_missing_test_tools "; " tea_missing)
# The smallest set that holds them: a cross build's adds its row's compiler,
# emulator and musl compiler.
if(CMAKE_CROSSCOMPILING AND TEA_PLATFORM)
  set(tea_install_hint "`bash ${PROJECT_SOURCE_DIR}/scripts/setup.sh test ${TEA_PLATFORM}` installs them")
else()
  set(tea_install_hint "`bash ${PROJECT_SOURCE_DIR}/scripts/setup.sh host-test` installs them")
endif()
if(TEA_BUILD_TESTS STREQUAL "AUTO")
  message(STATUS "The tests are left out, for want of ${tea_missing}. ${tea_install_hint}.")
else()
  message(FATAL_ERROR "The tests need ${tea_missing}. ${tea_install_hint}, "
                      "or configure with -DTEA_BUILD_TESTS=OFF.")
endif()
