# The finished library of a row whose programs no emulator here runs (macOS,
# arm64 Windows: the unicorn rows of cmake/platforms.txt) is called instead
# under the CPU emulator of tests/emulated/call_library.py, with Debian's
# python3 and its unicorn, against the build's default key; a library that
# fails is removed, so that none is left to be installed or packed.
find_program(TEA_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(TEA_DEBIAN_PYTHON)
  execute_process(COMMAND ${TEA_DEBIAN_PYTHON} -c "import unicorn, pefile" RESULT_VARIABLE tea_emulator_missing
                  OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT TEA_DEBIAN_PYTHON OR tea_emulator_missing)
  message(FATAL_ERROR "The ${TEA_PLATFORM} library is called under emulation after linking, with Debian's "
                      "python3-unicorn and python3-pefile: `bash scripts/setup.sh platforms` installs them.")
endif()
tea_check_unchecked(${TEA_LIBRARY_NAME}
  COMMAND ${TEA_DEBIAN_PYTHON} ${PROJECT_SOURCE_DIR}/tests/emulated/call_library.py --cases 1000 --remove-on-failure
          --key-file ${PROJECT_BINARY_DIR}/generated/default_key.hex
          ${tea_unchecked_library} ${TEA_JNI_INCLUDE_DIR}/jni.h
  COMMENT "Calling ${TEA_LIBRARY_NAME} under emulation")
