// Tests of the built shared library as a loader sees it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// This program exports a base64_encode of its own (it is linked with
// -rdynamic), as a host program may: it comes first in the process's scope,
// so the library's main prints its own lines only if it never calls the codec
// through the exported names.
extern "C" __attribute__((visibility("default"))) char *base64_encode(const uint8_t *, uint64_t,
                                                                      uint64_t *out_len) {
    static const char text[] = "host-base64";
    auto *copy = static_cast<char *>(std::malloc(sizeof text));
    if (copy != nullptr) std::memcpy(copy, text, sizeof text);
    if (out_len != nullptr) *out_len = sizeof text - 1;
    return copy;
}

// Where the child's stdout goes while the library's main runs.
enum class output { pipe, full_device, closed };

// Runs the library's exported main in a child process and returns what it
// printed, so that the test's own stdout stays untouched. load_first, when
// given, is loaded into the global scope before the library.
std::string run_library_main(int *status, output where = output::pipe,
                             const char *load_first = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (load_first != nullptr && dlopen(load_first, RTLD_NOW | RTLD_GLOBAL) == nullptr)
            _exit(89);
        void *lib = dlopen(TEA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) _exit(90);
        auto entry = reinterpret_cast<int (*)(void)>(dlsym(lib, "main"));
        if (entry == nullptr) _exit(91);
        // Set last: a file descriptor 1 left free would go to the next file
        // the loader opens.
        if (where == output::pipe) {
            dup2(fds[1], STDOUT_FILENO);
        } else if (where == output::full_device) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(92);
            close(full);
        } else {
            close(STDOUT_FILENO);
        }
        close(fds[1]);
        const int rc = entry();
        fflush(stdout);
        _exit(rc);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, status, 0);
    return out;
}

const char main_lines[] = "encode: aGVsbG8gYmFzZTY0IHRlc3Q=\ndecode: hello base64 test\n";

// In this host, whose own base64_encode comes first in the process.
TEST(Library, ExportedMainPrintsItsRoundTrip) {
    int status = -1;
    const std::string out = run_library_main(&status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out, "encode: aGVsbG8gYmFzZTY0IHRlc3Q=\ndecode: hello base64 test\n");
}

TEST(Library, ExportedMainKeepsToItsOwnCodecAndReportsLinesItCannotWrite) {
    const struct {
        const char *surroundings;
        output where;
        const char *load_first;
        bool printed;
    } cases[] = {
        {"a library with its own base64_encode and base64_decode loaded first", output::pipe,
         TEA_RIVAL_LIBRARY_PATH, true},
        {"stdout on a full device", output::full_device, nullptr, false},
        {"stdout closed", output::closed, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.surroundings);
        int status = -1;
        const std::string out = run_library_main(&status, c.where, c.load_first);
        ASSERT_TRUE(WIFEXITED(status));
        if (c.printed) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(out, main_lines);
        } else {
            EXPECT_NE(WEXITSTATUS(status), 0)
                << "main reported lines it could not write as written";
            EXPECT_LT(WEXITSTATUS(status), 89) << "the child's own setup failed";
        }
    }
}

}  // namespace
