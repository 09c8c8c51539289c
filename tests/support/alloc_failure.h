// Heap-failure injection for tests that link the library's objects into the
// executable itself. The executable is linked with
//   -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free
// (link the CMake target algorithmHttpIotEndDecMervon_alloc_failure to get
// those options), so every call to these functions from objects of the executable passes through here.
// Calls made inside shared libraries (libstdc++'s operator new, libc's own
// strdup) are out of the linker's reach and are never counted or failed.
//
// Compiled with ALLOC_FAILURE_ZERO_SIZE_NULL (the CMake target
// algorithmHttpIotEndDecMervon_alloc_zero_size_null), malloc(0) and calloc of
// zero bytes return null everywhere in the program, sessions or not.
//
// Only the thread that opens a session is watched, and only while the
// session lives, so allocations of the test framework or of other threads
// stay untouched. Sessions do not nest.
#pragma once

#include <cstddef>

namespace alloc_failure {

// Allocation number that never comes: count only, fail nothing.
constexpr long never = -1;

// What one session saw.
struct outcome {
    long attempts;            // allocation calls (malloc, calloc, realloc), the failed one included
    bool failed;              // whether the allocation numbered fail_at came and was failed
    std::size_t live_blocks;  // blocks allocated during the session and not freed in it
};

class session {
public:
    // Watches this thread's allocations from now on. The allocation numbered
    // fail_at (0 = the first one of the session) returns null, as an
    // exhausted heap would; every other one succeeds.
    explicit session(long fail_at = never);
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    outcome result() const;
};

// Runs call() once without failures to count its allocations, then once for
// each of them with exactly that one failing. check(fail_at, outcome) runs
// after each call, outside the session (fail_at is never for the first run).
// Returns the number of allocations of the first run.
template <typename Call, typename Check>
long for_each_failure(Call call, Check check) {
    outcome first;
    {
        session s;
        call();
        first = s.result();
    }
    check(never, first);
    for (long i = 0; i < first.attempts; ++i) {
        outcome o;
        {
            session s(i);
            call();
            o = s.result();
        }
        check(i, o);
    }
    return first.attempts;
}

}  // namespace alloc_failure
