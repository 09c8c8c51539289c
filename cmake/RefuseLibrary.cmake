# What every post-build check of the library does when it refuses it: the
# file goes, so that neither `cmake --install` nor the jar's packing can take
# it up, and the build fails with the check's reasons. Its next build links
# it again and checks it again.
function(tea_refuse_library library reasons)
  file(REMOVE "${library}")
  message(FATAL_ERROR "${reasons}\n${library} was refused and removed.")
endfunction()
