# jni.h and jni_md.h are all the binding needs from a JDK: no JVM library, no
# AWT (which headless JDKs lack), no javac. Any Linux JDK's headers serve
# every Linux target, so a cross build takes them from the build host.
# Searched for: JAVA_HOME (CMake variable, then environment), the JDK that
# owns the javac on the PATH, then /usr/lib/jvm/*. Or set TEA_JNI_INCLUDE_DIR.
# Gives the interface target algorithmHttpIotEndDecMervon_jni_headers.
set(tea_jni_hints)
foreach(home IN ITEMS "${JAVA_HOME}" "$ENV{JAVA_HOME}")
  if(home)
    list(APPEND tea_jni_hints "${home}/include")
  endif()
endforeach()
find_program(TEA_HOST_JAVAC javac NO_CMAKE_FIND_ROOT_PATH)
mark_as_advanced(TEA_HOST_JAVAC)
if(TEA_HOST_JAVAC)
  get_filename_component(tea_javac_real "${TEA_HOST_JAVAC}" REALPATH)
  get_filename_component(tea_jdk_bin "${tea_javac_real}" DIRECTORY)
  get_filename_component(tea_jdk "${tea_jdk_bin}" DIRECTORY)
  list(APPEND tea_jni_hints "${tea_jdk}/include")
endif()
file(GLOB tea_jvm_includes LIST_DIRECTORIES true /usr/lib/jvm/*/include)

find_path(TEA_JNI_INCLUDE_DIR jni.h HINTS ${tea_jni_hints} PATHS ${tea_jvm_includes}
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT TEA_JNI_INCLUDE_DIR)
  message(FATAL_ERROR "No jni.h found: install a JDK (Debian: openjdk-17-jdk-headless), set "
                      "JAVA_HOME to one, or configure with -DTEA_JNI_INCLUDE_DIR=<JDK>/include.")
endif()
find_path(TEA_JNI_MD_INCLUDE_DIR jni_md.h HINTS "${TEA_JNI_INCLUDE_DIR}/linux" "${TEA_JNI_INCLUDE_DIR}"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TEA_JNI_MD_INCLUDE_DIR)
  message(FATAL_ERROR "No jni_md.h next to ${TEA_JNI_INCLUDE_DIR}/jni.h.")
endif()
mark_as_advanced(TEA_JNI_INCLUDE_DIR TEA_JNI_MD_INCLUDE_DIR)

add_library(algorithmHttpIotEndDecMervon_jni_headers INTERFACE)
target_include_directories(algorithmHttpIotEndDecMervon_jni_headers SYSTEM INTERFACE
  ${TEA_JNI_INCLUDE_DIR} ${TEA_JNI_MD_INCLUDE_DIR})
