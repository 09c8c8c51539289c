// The stack protector's guard, kept inside the library on targets whose
// compiler reads it from a global rather than from the thread block. glibc
// defines that global in its dynamic loader on ARM and RISC-V, so a library
// taking libc's guard would name ld-linux-*.so in its needs, which musl's
// loader cannot satisfy; MinGW's C runtime has no guard at all, and without
// one here the static archive would leave every program to find libssp.
//
// The guard is seeded from the kernel's (or Windows') random bytes by the
// first constructor the library runs; no protected function of the library
// is on the stack yet, so none sees the value change under it.
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <ntsecapi.h>
#else
#include <sys/auxv.h>
#endif

extern "C" {

__attribute__((visibility("hidden"))) uintptr_t __stack_chk_guard;

#ifdef _WIN32
// The C library of a Linux build has the failure handler; msvcrt has none.
// A trap ends the process on the spot, as musl's handler does, with no call
// through a stack that is known to be smashed.
__attribute__((noreturn)) void __stack_chk_fail(void) {
    __builtin_trap();
}
#endif

}  // extern "C"

namespace {

// A zero byte first, as glibc does: a string copy that runs over a buffer
// stops at it, so it can neither read the guard out nor write it back.
__attribute__((constructor(101), no_stack_protector)) void seed_stack_guard() {
    uintptr_t guard = 0;
#ifdef _WIN32
    if (!RtlGenRandom(&guard, sizeof guard)) return;
#else
    const void *random_bytes = reinterpret_cast<const void *>(getauxval(AT_RANDOM));
    if (random_bytes == nullptr) return;
    std::memcpy(&guard, random_bytes, sizeof guard);
#endif
    reinterpret_cast<unsigned char *>(&guard)[0] = 0;
    __stack_chk_guard = guard;
}

}  // namespace
