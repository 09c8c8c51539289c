/*
 * The stack protector of a library built as the real one is live in this
 * process: a function that writes past its array is stopped (the process
 * dies of a signal) rather than returning, while the same call within bounds
 * returns. Where the library keeps a guard of its own, that guard has been
 * seeded. Each call runs in a child, so that the crash is observed, not
 * suffered. Built with the C library's own compiler, and by the musl tests
 * with musl's; TEA_STACK_SMASHER_PATH names the library.
 */
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

static void check(int passed, const char *what) {
    printf("%s: %s\n", passed ? "ok" : "FAIL", what);
    if (!passed) failures++;
}

/* The child's wait status after smash_stack(length). */
static int run_in_child(size_t (*smash_stack)(size_t), size_t length) {
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        smash_stack(length);
        _exit(0);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

int main(void) {
    void *lib = dlopen(TEA_STACK_SMASHER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        printf("FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    size_t (*smash_stack)(size_t) = (size_t(*)(size_t))dlsym(lib, "smash_stack");
    if (smash_stack == NULL) {
        printf("FAIL: no smash_stack in %s\n", TEA_STACK_SMASHER_PATH);
        return 1;
    }

    int status = run_in_child(smash_stack, 16);
    check(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "a write within the array returns");

    status = run_in_child(smash_stack, 512);
    check(status >= 0 && WIFSIGNALED(status), "a write past the array stops the process");
    if (status >= 0 && WIFSIGNALED(status))
        printf("    (signal %d: %s)\n", WTERMSIG(status), strsignal(WTERMSIG(status)));

    uintptr_t (*stack_guard)(void) = (uintptr_t(*)(void))dlsym(lib, "stack_guard");
    if (stack_guard != NULL) {
        /* Its first byte in memory is zero, as glibc's is: a string copy
         * past a buffer stops there and can neither read the guard out nor
         * write it back. The other bytes are the random ones. */
        const uintptr_t guard = stack_guard();
        unsigned char bytes[sizeof guard];
        memcpy(bytes, &guard, sizeof guard);
        int random_bytes_set = 0;
        for (size_t i = 1; i < sizeof guard; i++) random_bytes_set |= bytes[i] != 0;
        check(random_bytes_set, "the library's own guard is seeded");
        check(bytes[0] == 0, "the guard's first byte is zero");
    } else {
        printf("ok: the guard is the C library's\n");
    }
    return failures == 0 ? 0 : 1;
}
