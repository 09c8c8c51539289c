# The finished library of a row whose programs no emulator here runs (macOS,
# arm64 Windows: the unicorn rows of cmake/platforms.txt) is called instead
# under the CPU emulator of tests/emulated/call_library.py, with Debian's
# python3 and its unicorn, against the build's default key; a library that
# fails is removed, so that none is left to be installed or packed.
find_program(TEA_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TEA_DEBIAN_PYTHON)
  message(FATAL_ERROR "The ${TEA_PLATFORM} library is called under emulation after linking, with Debian's "
                      "/usr/bin/python3 and its python3-unicorn and python3-pefile, which this machine lacks: "
                      "`bash scripts/setup.sh platforms ${TEA_PLATFORM}` installs them.")
endif()
# The import's own last line names what failed: a module the packages
# themselves import may be the one missing, with both packages installed.
execute_process(COMMAND ${TEA_DEBIAN_PYTHON} -c "import unicorn, pefile" RESULT_VARIABLE tea_emulator_missing
                OUTPUT_QUIET ERROR_VARIABLE tea_emulator_error)
if(tea_emulator_missing)
  string(STRIP "${tea_emulator_error}" tea_emulator_error)
  string(REGEX REPLACE ".*\n" "" tea_emulator_error "${tea_emulator_error}")
  message(FATAL_ERROR "The ${TEA_PLATFORM} library is called under emulation after linking, with Debian's "
                      "python3-unicorn and python3-pefile, but `${TEA_DEBIAN_PYTHON} -c \"import unicorn, pefile\"` "
                      "failed: ${tea_emulator_error}. `bash scripts/setup.sh platforms ${TEA_PLATFORM}` installs "
                      "what the call needs.")
endif()
tea_check_unchecked(${TEA_LIBRARY_NAME}
  COMMAND ${TEA_DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/tests/emulated/call_library.py --cases 1000 --remove-on-failure
          --key-file ${PROJECT_BINARY_DIR}/generated/default_key.hex
          ${tea_unchecked_library} ${TEA_JNI_INCLUDE_DIR}/jni.h
  COMMENT "Calling ${TEA_LIBRARY_NAME} under emulation")
