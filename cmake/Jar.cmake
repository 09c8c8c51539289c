# The self-loading jar: the Java classes, the command line as its Main-Class,
# and the built library under the platform folder that NativeLibraryLoader
# looks in, so that a JVM needs nothing but the jar on its class path.
string(TOLOWER "${CMAKE_SYSTEM_NAME}" tea_jar_os)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" tea_jar_arch)
if(tea_jar_arch MATCHES "^(x86_64|amd64)$")
  set(tea_jar_arch x86-64)
elseif(tea_jar_arch STREQUAL "arm64")
  set(tea_jar_arch aarch64)
elseif(tea_jar_arch MATCHES "^arm")
  set(tea_jar_arch arm)   # armv7l and the like: Java's os.arch says "arm"
endif()
set(TEA_JAR_PLATFORM ${tea_jar_os}-${tea_jar_arch})
set(TEA_JAR ${PROJECT_BINARY_DIR}/${TEA_LIBRARY_NAME}.jar)

set(tea_jar_stage ${PROJECT_BINARY_DIR}/jar-native)
set(tea_jar_manifest ${PROJECT_BINARY_DIR}/jar-manifest.txt)
file(CONFIGURE OUTPUT ${tea_jar_manifest} CONTENT
"Main-Class: com.tovi.mervon.receiver.common.utils.cli.Main
Implementation-Title: ${TEA_LIBRARY_NAME}
Implementation-Version: ${PROJECT_VERSION}
")

add_custom_command(
  OUTPUT ${TEA_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tea_jar_stage}
  # Packed under the plain name that System.mapLibraryName gives, not the
  # versioned file name.
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${TEA_LIBRARY_NAME}>
          ${tea_jar_stage}/${TEA_JAR_PLATFORM}/$<TARGET_LINKER_FILE_NAME:${TEA_LIBRARY_NAME}>
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TEA_JAR}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${TEA_JAR} --manifest ${tea_jar_manifest}
          -C ${TEA_JAVA_CLASSES_DIR} . -C ${TEA_CLI_CLASSES_DIR} . -C ${tea_jar_stage} .
  DEPENDS ${TEA_LIBRARY_NAME} $<TARGET_FILE:${TEA_LIBRARY_NAME}> ${TEA_CLI_STAMP} ${tea_jar_manifest}
          ${TEA_JAVA_CLASSES_DIR}/com/tovi/mervon/receiver/common/utils/Base64TeaJniUtils.class
          ${TEA_JAVA_CLASSES_DIR}/com/tovi/mervon/receiver/common/utils/NativeLibraryLoader.class
  COMMENT "Packing ${TEA_LIBRARY_NAME}.jar")
add_custom_target(algorithmHttpIotEndDecMervon_jar ALL DEPENDS ${TEA_JAR})
add_dependencies(algorithmHttpIotEndDecMervon_jar algorithmHttpIotEndDecMervon_java_classes algorithmHttpIotEndDecMervon_cli_classes)
