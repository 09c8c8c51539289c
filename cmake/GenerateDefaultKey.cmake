# Run at every build by the default-key target (see DefaultKey.cmake):
#   cmake -DTEA_KEY_SOURCE=<key file> -DTEA_KEY_DIR=<folder> -P GenerateDefaultKey.cmake
include(${CMAKE_CURRENT_LIST_DIR}/DefaultKey.cmake)
tea_generate_default_key("${TEA_KEY_SOURCE}" "${TEA_KEY_DIR}")
