# One way to compile Java in this build. tea_add_java_classes(<target> ...)
# compiles SOURCES into a class folder of its own (CLASSES_DIR, by default
# the target's name in the current build folder), emptied first so that the
# class of a removed source never lingers, and records on <target>:
#   TEA_CLASSES_DIR     the class folder (what the jar and the tests' class paths take)
#   TEA_CLASSES_STAMP   a file touched after each compile, for commands to depend on
#   TEA_JAVA_SOURCES    the sources, and TEA_JAVA_SOURCE_ROOT the folder their
#                       package paths start from (for the sources jar)
# CLASS_PATH takes targets made here (their folders, built first) and plain
# paths. RELEASE compiles for that Java version, as the shipped classes are;
# JNI_HEADERS lists the headers javac -h writes into JNI_HEADER_DIR.
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)

function(tea_add_java_classes target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CLASSES_DIR;SOURCE_ROOT;RELEASE;JNI_HEADER_DIR;COMMENT"
                        "SOURCES;CLASS_PATH;JNI_HEADERS")
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/${target})
  if(arg_CLASSES_DIR)
    set(classes ${arg_CLASSES_DIR})
  endif()
  set(stamp ${classes}.stamp)
  set(options -encoding UTF-8 -Xlint:all -Werror)
  if(arg_RELEASE)
    # -Xlint:-options: javac's warning that an old release is near its end.
    list(APPEND options --release ${arg_RELEASE} -Xlint:-options)
  endif()
  set(class_path "")
  set(depends ${arg_SOURCES})
  set(after "")
  foreach(entry IN LISTS arg_CLASS_PATH)
    if(TARGET ${entry})
      get_target_property(entry_classes ${entry} TEA_CLASSES_DIR)
      get_target_property(entry_stamp ${entry} TEA_CLASSES_STAMP)
      list(APPEND class_path ${entry_classes})
      list(APPEND depends ${entry_stamp})
      list(APPEND after ${entry})
    else()
      list(APPEND class_path ${entry})
    endif()
  endforeach()
  if(class_path)
    list(JOIN class_path ":" class_path)
    list(APPEND options -cp ${class_path})
  endif()
  if(arg_JNI_HEADER_DIR)
    list(APPEND options -h ${arg_JNI_HEADER_DIR})
  endif()
  if(NOT arg_COMMENT)
    set(arg_COMMENT "Compiling the Java classes of ${target}")
  endif()
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${arg_JNI_HEADERS}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} ${options} -d ${classes} ${arg_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${depends}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  if(after)
    add_dependencies(${target} ${after})
  endif()
  set_target_properties(${target} PROPERTIES
    TEA_CLASSES_DIR ${classes} TEA_CLASSES_STAMP ${stamp}
    TEA_JAVA_SOURCES "${arg_SOURCES}" TEA_JAVA_SOURCE_ROOT "${arg_SOURCE_ROOT}")
endfunction()
