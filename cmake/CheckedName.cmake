# A library or archive of the build takes its final name only once every
# check of it has passed: a build killed at any moment (SIGKILL included,
# which neither make nor ninja can clean up after) leaves under that name
# either nothing, which the next build links and checks again, or the file
# of an earlier build that passed them and that newer objects outdate.
#   tea_link_unchecked(<target> <variable>)
# links <target> into CMakeFiles/<target>.dir/unchecked/ under its final
# file name (a DLL's import library beside it: a PE file and a Mach-O
# signature carry their file's name), having removed the files of the final
# name first, and sets <variable> to the path of the file linked there.
#   tea_check_unchecked(<target> COMMENT <text> COMMAND <command...>)
# runs a check of that file (the command names it by <variable>), which
# removes it when it refuses it
# (cmake/RefuseLibrary.cmake) and ends with a status other than 0. When
# every check has passed, the files move to the target's folder. The checks
# of a shared library run in its link step: ninja runs a library's
# POST_BUILD commands in the step that makes its version links, after the
# link step has ended and recorded what it made. An archive's run as its
# POST_BUILD commands, after the commands added before them.
#
# Run as a script it is the link's launcher (the target's RULE_LAUNCH_LINK):
# it runs the command after '--' with each argument that names one of the
# target's files (NAMES, a file of names, one a line), alone or after a ','
# or '=', as a path (not an install name such as @rpath/...), pointed into
# FOLDER; then, with CHECKS and when the command made
# the first of them, the checks' script, and moves the files from FOLDER to
# where the command named them. MOVE=ON moves them to DESTINATION, without a
# command.
#   cmake -DFOLDER=<folder> -DNAMES=<file> [-DCHECKS=<script>] -P CheckedName.cmake -- <command...>
#   cmake -DFOLDER=<folder> -DNAMES=<file> -DDESTINATION=<folder> -DMOVE=ON -P CheckedName.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  file(STRINGS "${NAMES}" names)
  if(NOT MOVE)
    # As a path from the folder the command runs in, as the build names its
    # files: GCC's link-time optimisation names its own files after the
    # output, and takes a space in them for two names.
    file(RELATIVE_PATH folder "${CMAKE_CURRENT_BINARY_DIR}" "${FOLDER}")
    set(command "")
    set(made "")
    set(started OFF)
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(index RANGE ${last})
      set(word "${CMAKE_ARGV${index}}")
      if(NOT started)
        if(word STREQUAL "--")
          set(started ON)
        endif()
        continue()
      endif()
      foreach(name IN LISTS names)
        string(REGEX REPLACE "([][+.*?^$()|\\])" "\\\\\\1" pattern "${name}")
        if(word MATCHES "^(.*[,=])?([^,=@]*/)?${pattern}$")
          set(word "${CMAKE_MATCH_1}${folder}/${name}")
          set(final_${name} "${CMAKE_MATCH_2}${name}")
          list(APPEND made ${name})
          break()
        endif()
      endforeach()
      list(APPEND command "${word}")
    endforeach()
    execute_process(COMMAND ${command} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The link into ${FOLDER} ended with ${status}")
    endif()
    # MinGW's rules run other commands with the same launcher before the
    # link (they pack the objects into an archive of their own).
    list(GET names 0 file)
    if(NOT CHECKS OR NOT file IN_LIST made)
      return()
    endif()
    include("${CHECKS}")
  endif()
  foreach(name IN LISTS names)
    if(NOT DEFINED final_${name})
      set(final_${name} "${DESTINATION}/${name}")
    endif()
    if(EXISTS "${FOLDER}/${name}")
      file(RENAME "${FOLDER}/${name}" "${final_${name}}")
    endif()
  endforeach()
  return()
endif()

function(tea_link_unchecked target variable)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir)
  set(folder ${dir}/unchecked)
  set(names ${dir}/unchecked-names.txt)
  set(linker_file "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" AND WIN32)
    set(linker_file $<TARGET_LINKER_FILE:${target}>)
  endif()
  file(GENERATE OUTPUT ${names} CONTENT
       "$<TARGET_FILE_NAME:${target}>\n$<$<BOOL:${linker_file}>:$<TARGET_LINKER_FILE_NAME:${target}>\n>")
  set(launcher "\"${CMAKE_COMMAND}\" \"-DFOLDER=${folder}\" \"-DNAMES=${names}\"")
  if(type STREQUAL "SHARED_LIBRARY")
    set(checks ${dir}/unchecked-checks.cmake)
    string(APPEND launcher " \"-DCHECKS=${checks}\"")
    set_property(TARGET ${target} PROPERTY TEA_UNCHECKED_CHECKS "")
    # A deferred call's arguments are read when it runs, at the end of the
    # directory, after every check has been added: the values go in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tea_write_unchecked_checks [[${target}]] [[${checks}]])")
  else()
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL tea_move_unchecked [[${target}]] [[${folder}]] [[${names}]])")
  endif()
  set_property(TARGET ${target} PROPERTY
    RULE_LAUNCH_LINK "${launcher} -P \"${CMAKE_CURRENT_FUNCTION_LIST_FILE}\" --")
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE:${target}> ${linker_file} ${folder}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    VERBATIM)
  set(${variable} ${folder}/$<TARGET_FILE_NAME:${target}> PARENT_SCOPE)
endfunction()

function(tea_check_unchecked target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMMENT" "COMMAND")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY")
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${arg_COMMAND} COMMENT "${arg_COMMENT}" VERBATIM)
    return()
  endif()
  set(words "")
  foreach(word IN LISTS arg_COMMAND)
    string(APPEND words " [==[${word}]==]")
  endforeach()
  string(CONCAT code "message([==[${arg_COMMENT}]==])\nexecute_process(COMMAND${words} RESULT_VARIABLE status)\n"
         "if(NOT status EQUAL 0)\n  message(FATAL_ERROR [==[${target} keeps no file: a check refused it]==])\nendif()\n")
  set_property(TARGET ${target} APPEND_STRING PROPERTY TEA_UNCHECKED_CHECKS "${code}")
endfunction()

function(tea_write_unchecked_checks target checks)
  get_target_property(content ${target} TEA_UNCHECKED_CHECKS)
  file(GENERATE OUTPUT ${checks} CONTENT "${content}")
endfunction()

function(tea_move_unchecked target folder names)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DNAMES=${names} -DDESTINATION=$<TARGET_FILE_DIR:${target}>
            -DMOVE=ON -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Every check of ${target} passed: giving it its final name"
    VERBATIM)
endfunction()
