# A library or archive that its build cannot call after linking (a cross
# build whose emulator is missing, a sanitized build) is unchecked: its file
# passed the checks of its imports and exports, but no known answer ever came
# back from it, so it may answer wrong tokens (docs/building.md). The build
# says so as a warning at configure and again when it has built it, and
# lists it in the cache's TEA_UNCALLED_TARGETS, where
# scripts/build-platforms.sh looks before packing a row's library.
#   tea_uncalled(<target> <why>)
set(TEA_UNCALLED_TARGETS "" CACHE INTERNAL "The libraries and archives that the build does not call after linking")

function(tea_uncalled target why)
  set(warning "${target} is not called after linking: ${why}. It is unchecked: no known answer came back from it.")
  message(WARNING "${warning}")
  set(uncalled ${TEA_UNCALLED_TARGETS})
  list(APPEND uncalled ${target})
  set(TEA_UNCALLED_TARGETS "${uncalled}" CACHE INTERNAL "")
  add_custom_target(${target}_uncalled ALL COMMAND ${CMAKE_COMMAND} -E echo "WARNING: ${warning}" VERBATIM)
  add_dependencies(${target}_uncalled ${target})
endfunction()
