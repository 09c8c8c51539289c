# Run at every build by the default-key target (see DefaultKey.cmake):
#   cmake -DTEA_KEY_SOURCE_FILE=<file holding the key file's path> -DTEA_KEY_DIR=<folder> -P GenerateDefaultKey.cmake
include(${CMAKE_CURRENT_LIST_DIR}/DefaultKey.cmake)
file(READ "${TEA_KEY_SOURCE_FILE}" tea_key_source)
tea_generate_default_key("${tea_key_source}" "${TEA_KEY_DIR}")
