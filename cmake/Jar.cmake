# The self-loading jar: the Java classes, the command line as its Main-Class,
# and the built library under the platform folder that NativeLibraryLoader
# looks in, so that a JVM needs nothing but the jar on its class path. Next
# to it go its Maven pom (also packed inside, as Maven does), a sources jar
# and a javadoc jar, so that a repository manager or `mvn install:install-file`
# takes the four files as they are.
set(TEA_JAR_PLATFORM ${TEA_PLATFORM})
set(TEA_JAR ${PROJECT_BINARY_DIR}/${TEA_LIBRARY_NAME}.jar)
set(TEA_JAR_POM ${PROJECT_BINARY_DIR}/${TEA_LIBRARY_NAME}.pom)
set(TEA_SOURCES_JAR ${PROJECT_BINARY_DIR}/${TEA_LIBRARY_NAME}-sources.jar)
set(TEA_JAVADOC_JAR ${PROJECT_BINARY_DIR}/${TEA_LIBRARY_NAME}-javadoc.jar)

set(TEA_MAVEN_GROUP_ID com.tovi.mervon.receiver CACHE STRING "Maven groupId of the jar")
# The jar holds the library of one platform, so Maven knows it by a
# classifier naming that platform, as other JNI jars are published; the jar
# of every platform (scripts/build-platforms.sh) is the one without a
# classifier, so the two never share coordinates. The pom serves both.
set(TEA_MAVEN_CLASSIFIER ${TEA_JAR_PLATFORM})
set(tea_module_name com.tovi.mervon.receiver.common.utils)

# Fixed entry times make the jars the same bytes from any build folder at
# any time: SOURCE_DATE_EPOCH when the environment sets it at configure
# time, else a constant.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP tea_jar_date "%Y-%m-%dT%H:%M:%SZ" UTC)
else()
  set(tea_jar_date 1980-02-01T00:00:00Z)
endif()

set(tea_jar_stage ${PROJECT_BINARY_DIR}/jar-native)
set(tea_jar_meta ${PROJECT_BINARY_DIR}/jar-meta)
set(tea_jar_manifest ${PROJECT_BINARY_DIR}/jar-manifest.txt)
# The manifest's last line, Default-Key-Check-Value, is the check value of
# the default key the jar's library was built with (cmake/DefaultKey.cmake):
# it is written when the jar is packed, as the key may change between builds.
file(CONFIGURE OUTPUT ${tea_jar_manifest}.in CONTENT
"Enable-Native-Access: ALL-UNNAMED
Implementation-Title: ${TEA_LIBRARY_NAME}
Implementation-Version: ${PROJECT_VERSION}
")
set(tea_check_value_file ${PROJECT_BINARY_DIR}/generated/default_key.kcv)
add_custom_command(
  OUTPUT ${tea_jar_manifest}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${tea_jar_manifest}.in -DCHECK_VALUE_FILE=${tea_check_value_file}
          -DOUTPUT=${tea_jar_manifest} -P ${PROJECT_SOURCE_DIR}/cmake/JarManifest.cmake
  DEPENDS ${tea_jar_manifest}.in ${tea_check_value_file} ${PROJECT_SOURCE_DIR}/cmake/JarManifest.cmake
          algorithmHttpIotEndDecMervon_default_key
  COMMENT "Writing the jar's manifest"
  VERBATIM)

set(tea_pom_content
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<project xmlns=\"http://maven.apache.org/POM/4.0.0\"
         xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"
         xsi:schemaLocation=\"http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd\">
  <modelVersion>4.0.0</modelVersion>
  <groupId>${TEA_MAVEN_GROUP_ID}</groupId>
  <artifactId>${TEA_LIBRARY_NAME}</artifactId>
  <version>${PROJECT_VERSION}</version>
  <packaging>jar</packaging>
  <name>${TEA_LIBRARY_NAME}</name>
  <description>TEA tokens for com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils, with its native library inside: the jar classified by a platform (such as ${TEA_MAVEN_CLASSIFIER}) holds that platform's, the jar without a classifier every platform's; runs on Java 8 and later.</description>
</project>
")
set(tea_maven_dir ${tea_jar_meta}/META-INF/maven/${TEA_MAVEN_GROUP_ID}/${TEA_LIBRARY_NAME})
file(CONFIGURE OUTPUT ${tea_maven_dir}/pom.xml CONTENT "${tea_pom_content}")
file(CONFIGURE OUTPUT ${TEA_JAR_POM} CONTENT "${tea_pom_content}")
file(CONFIGURE OUTPUT ${tea_maven_dir}/pom.properties CONTENT
"artifactId=${TEA_LIBRARY_NAME}
groupId=${TEA_MAVEN_GROUP_ID}
version=${PROJECT_VERSION}
classifier=${TEA_MAVEN_CLASSIFIER}
")

# The classes of every target below go into the jar, from the folders they
# were compiled into.
set(tea_jar_class_targets algorithmHttpIotEndDecMervon_java_classes algorithmHttpIotEndDecMervon_cli_classes)
set(tea_jar_class_args "")
set(tea_jar_class_stamps "")
set(tea_sources_args "")
set(tea_sources "")
foreach(target IN LISTS tea_jar_class_targets)
  get_target_property(classes ${target} TEA_CLASSES_DIR)
  get_target_property(stamp ${target} TEA_CLASSES_STAMP)
  list(APPEND tea_jar_class_args -C ${classes} .)
  list(APPEND tea_jar_class_stamps ${stamp})
  # The sources jar: each source by its package path.
  get_target_property(root ${target} TEA_JAVA_SOURCE_ROOT)
  get_target_property(sources ${target} TEA_JAVA_SOURCES)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${root} ${source})
    list(APPEND tea_sources_args -C ${root} ${relative})
    list(APPEND tea_sources ${source})
  endforeach()
endforeach()
# The module descriptor: compiled for Java 9 with every class of the jar, as
# javac checks each package it names, and packed where only Java 9 and later
# look (META-INF/versions/9/, the jar then Multi-Release), so that the
# classes themselves stay Java 8's. The jar tool adds the main class to it.
set(tea_module_sources ${PROJECT_SOURCE_DIR}/java/module-info.java)
foreach(target IN LISTS tea_jar_class_targets)
  get_target_property(sources ${target} TEA_JAVA_SOURCES)
  list(APPEND tea_module_sources ${sources})
endforeach()
tea_add_java_classes(algorithmHttpIotEndDecMervon_module_descriptor
  CLASSES_DIR ${PROJECT_BINARY_DIR}/module-descriptor
  SOURCES ${tea_module_sources}
  RELEASE 9
  COMMENT "Compiling the module descriptor ${tea_module_name}")
get_target_property(tea_module_descriptor_dir algorithmHttpIotEndDecMervon_module_descriptor TEA_CLASSES_DIR)
get_target_property(tea_module_descriptor_stamp algorithmHttpIotEndDecMervon_module_descriptor TEA_CLASSES_STAMP)
list(APPEND tea_sources_args -C ${PROJECT_SOURCE_DIR}/java module-info.java)
list(APPEND tea_sources ${PROJECT_SOURCE_DIR}/java/module-info.java)

# GraalVM's native-image takes the resources its metadata names: the
# library of every platform folder and its digest, for the one jar of
# scripts/build-platforms.sh as for this one.
file(CONFIGURE OUTPUT ${tea_jar_meta}/META-INF/native-image/${TEA_MAVEN_GROUP_ID}/${TEA_LIBRARY_NAME}/resource-config.json
     CONTENT "{
  \"resources\": {
    \"includes\": [
      {\"pattern\": \"[^/]+/(lib)?${TEA_LIBRARY_NAME}\\\\.(so|dll|dylib)(\\\\.sha256)?\"}
    ]
  }
}
")

add_custom_command(
  OUTPUT ${TEA_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tea_jar_stage}
  # Packed under the plain name that System.mapLibraryName gives, not the
  # versioned file name.
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${TEA_LIBRARY_NAME}>
          ${tea_jar_stage}/${TEA_JAR_PLATFORM}/$<TARGET_LINKER_FILE_NAME:${TEA_LIBRARY_NAME}>
  COMMAND ${CMAKE_COMMAND}
          -DTEA_LIBRARY_FILE=${tea_jar_stage}/${TEA_JAR_PLATFORM}/$<TARGET_LINKER_FILE_NAME:${TEA_LIBRARY_NAME}>
          -P ${PROJECT_SOURCE_DIR}/cmake/LibraryDigest.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TEA_JAR}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${TEA_JAR} --manifest ${tea_jar_manifest} --date ${tea_jar_date}
          --main-class com.tovi.mervon.receiver.common.utils.cli.Main
          -C ${tea_jar_meta} META-INF ${tea_jar_class_args} -C ${tea_jar_stage} .
          --release 9 -C ${tea_module_descriptor_dir} module-info.class
  DEPENDS ${TEA_LIBRARY_NAME} $<TARGET_FILE:${TEA_LIBRARY_NAME}> ${tea_jar_class_stamps} ${tea_jar_manifest}
          ${PROJECT_SOURCE_DIR}/cmake/LibraryDigest.cmake
          ${tea_module_descriptor_stamp}
          ${tea_maven_dir}/pom.xml ${tea_maven_dir}/pom.properties
          ${tea_jar_meta}/META-INF/native-image/${TEA_MAVEN_GROUP_ID}/${TEA_LIBRARY_NAME}/resource-config.json
  COMMENT "Packing ${TEA_LIBRARY_NAME}.jar")

add_custom_command(
  OUTPUT ${TEA_SOURCES_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TEA_SOURCES_JAR}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${TEA_SOURCES_JAR} --date ${tea_jar_date} ${tea_sources_args}
  DEPENDS ${tea_sources}
  COMMENT "Packing ${TEA_LIBRARY_NAME}-sources.jar")

# The API documentation of the public class, from its Javadoc.
if(NOT Java_JAVADOC_EXECUTABLE)
  message(FATAL_ERROR "No javadoc next to ${Java_JAVAC_EXECUTABLE}: the javadoc jar needs the whole JDK.")
endif()
get_target_property(tea_java_sources algorithmHttpIotEndDecMervon_java_classes TEA_JAVA_SOURCES)
set(tea_javadoc_stage ${PROJECT_BINARY_DIR}/javadoc)
add_custom_command(
  OUTPUT ${TEA_JAVADOC_JAR}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tea_javadoc_stage} ${TEA_JAVADOC_JAR}
  COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -notimestamp -Xdoclint:all -Werror --release 8 -encoding UTF-8
          -sourcepath ${PROJECT_SOURCE_DIR}/java -d ${tea_javadoc_stage}
          -doctitle ${TEA_LIBRARY_NAME}\ ${PROJECT_VERSION}
          ${PROJECT_SOURCE_DIR}/java/com/tovi/mervon/receiver/common/utils/Base64TeaJniUtils.java
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${TEA_JAVADOC_JAR} --date ${tea_jar_date} -C ${tea_javadoc_stage} .
  DEPENDS ${tea_java_sources}
  COMMENT "Packing ${TEA_LIBRARY_NAME}-javadoc.jar")

add_custom_target(algorithmHttpIotEndDecMervon_jar ALL DEPENDS ${TEA_JAR} ${TEA_SOURCES_JAR} ${TEA_JAVADOC_JAR})
add_dependencies(algorithmHttpIotEndDecMervon_jar ${tea_jar_class_targets}
                 algorithmHttpIotEndDecMervon_module_descriptor)
