// Tests of the built shared library as a loader sees it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Runs the library's exported main in a child process and returns what it
// printed, so that the test's own stdout stays untouched.
std::string run_library_main(int *status) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        void *lib = dlopen(TEA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) _exit(90);
        auto entry = reinterpret_cast<int (*)(void)>(dlsym(lib, "main"));
        if (entry == nullptr) _exit(91);
        const int rc = entry();
        fflush(stdout);
        _exit(rc);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, status, 0);
    return out;
}

TEST(Library, ExportedMainPrintsItsRoundTrip) {
    int status = -1;
    const std::string out = run_library_main(&status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out, "encode: aGVsbG8gYmFzZTY0IHRlc3Q=\ndecode: hello base64 test\n");
}

}  // namespace
