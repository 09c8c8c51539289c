# Sets TEA_OWN_STACK_GUARD when the compiler's stack protector reads its
# guard from the global __stack_chk_guard (ARM, RISC-V, MinGW) rather than
# from the thread block (x86-64 Linux, s390x, ppc64le): the library then
# brings its own guard, codec/stack_guard.cpp. Asked of the compiler, not
# assumed from the processor. The name must not follow a '_': Mach-O spells
# C names with a leading '_', and macOS's ___stack_chk_guard is libSystem's
# own, which the library takes as every macOS program does.
function(tea_probe_stack_guard)
  set(probe ${PROJECT_BINARY_DIR}/stack-guard-probe)
  file(WRITE ${probe}/probe.c "void take(char *);\nvoid probe(void) { char buffer[64]; take(buffer); }\n")
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(compiled ${probe}/build ${probe}/probe.c
    COMPILE_DEFINITIONS -fstack-protector-strong
    COPY_FILE ${probe}/probe.a
    OUTPUT_VARIABLE log)
  if(NOT compiled)
    message(FATAL_ERROR "The C compiler does not build a protected function:\n${log}")
  endif()
  file(STRINGS ${probe}/probe.a references REGEX "(^|[^_])__stack_chk_guard$")
  if(references)
    set(TEA_OWN_STACK_GUARD ON PARENT_SCOPE)
    message(STATUS "Stack protector guard: a global, the library's own")
  else()
    set(TEA_OWN_STACK_GUARD OFF PARENT_SCOPE)
    message(STATUS "Stack protector guard: the system's")
  endif()
endfunction()
tea_probe_stack_guard()
