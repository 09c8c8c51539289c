/* A library built with the real library's hardening, and with its own stack
 * guard where the real one has it, that writes past a local array on
 * request: the stack protector must stop it before the function returns.
 * stack_guard_test loads it under glibc, and under musl in the musl tests;
 * on Windows, stack_guard_windows.c links it. */
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define SMASHER_API __declspec(dllexport)
#else
#define SMASHER_API __attribute__((visibility("default")))
#endif

SMASHER_API size_t smash_stack(size_t length) {
    char buffer[16];
    volatile char *bytes = buffer;
    for (size_t i = 0; i < length; i++) bytes[i] = 'A';
    return length > 0 ? (size_t)bytes[0] : 0;
}

#ifdef TEA_OWN_STACK_GUARD
extern uintptr_t __stack_chk_guard;

/* Zero only while nothing seeded it. */
SMASHER_API uintptr_t stack_guard(void) { return __stack_chk_guard; }
#endif
