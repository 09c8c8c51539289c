# With -DTEA_MEMCHECK=ON, every test executable of the calling directory is
# also run under valgrind memcheck, as a test named memcheck_<target>: any
# memory error or definite leak fails it. An executable that is no test
# program (one that traps on purpose) has the property TEA_NO_MEMCHECK.
option(TEA_MEMCHECK "Also run every test executable under valgrind memcheck" OFF)

function(tea_add_memcheck_tests suppressions)
  if(NOT TEA_MEMCHECK)
    return()
  endif()
  if(TEA_SANITIZE)
    message(FATAL_ERROR "TEA_MEMCHECK needs a build without TEA_SANITIZE.")
  endif()
  find_program(TEA_VALGRIND valgrind REQUIRED)
  get_directory_property(targets BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(no_memcheck ${target} TEA_NO_MEMCHECK)
    if(type STREQUAL "EXECUTABLE" AND NOT no_memcheck)
      add_test(NAME memcheck_${target}
               COMMAND ${TEA_VALGRIND} -q --error-exitcode=99 --leak-check=full
                       --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect
                       --track-origins=yes --suppressions=${suppressions}
                       $<TARGET_FILE:${target}>)
      set_tests_properties(memcheck_${target} PROPERTIES LABELS memcheck)
    endif()
  endforeach()
endfunction()
