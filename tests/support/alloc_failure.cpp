#include "alloc_failure.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_calloc(std::size_t count, std::size_t size);
void *__real_realloc(void *block, std::size_t size);
void __real_free(void *block);
}

namespace alloc_failure {
namespace {

// Enough for any single call under test; running out is a fault of the test.
constexpr std::size_t max_live = 1024;

// Plain data only: a thread_local with a constructor could itself allocate
// from inside the wrappers.
struct watch_state {
    bool active;
    long fail_at;
    long attempts;
    bool failed;
    std::size_t live_count;
    void *live[max_live];
};

#ifdef _WIN32
// MinGW keeps a thread_local through emutls, which allocates it from the very
// malloc these wrappers replace, at the first access: the wrappers would call
// themselves. The Windows test programs open sessions on their main thread
// alone.
watch_state watch;
#else
thread_local watch_state watch;
#endif

[[noreturn]] void die(const char *why) {
    std::fprintf(stderr, "alloc_failure: %s\n", why);
    std::abort();
}

// True when this allocation is the one to fail.
bool next_fails() {
    if (!watch.active) return false;
    const bool fail = watch.attempts == watch.fail_at;
    ++watch.attempts;
    if (fail) watch.failed = true;
    return fail;
}

void remember(void *block) {
    if (!watch.active || block == nullptr) return;
    if (watch.live_count == max_live) die("too many live blocks to track");
    watch.live[watch.live_count++] = block;
}

void forget(void *block) {
    if (!watch.active || block == nullptr) return;
    for (std::size_t i = 0; i < watch.live_count; ++i) {
        if (watch.live[i] == block) {
            watch.live[i] = watch.live[--watch.live_count];
            return;
        }
    }
}

}  // namespace

session::session(long fail_at) {
    if (watch.active) die("sessions do not nest");
    watch.fail_at = fail_at;
    watch.attempts = 0;
    watch.failed = false;
    watch.live_count = 0;
    watch.active = true;
}

session::~session() {
    watch.active = false;
}

outcome session::result() const {
    return {watch.attempts, watch.failed, watch.live_count};
}

}  // namespace alloc_failure

using namespace alloc_failure;

namespace {

// C lets a request of zero bytes give null; built with
// ALLOC_FAILURE_ZERO_SIZE_NULL, every such request in the program does, as on
// the C libraries that choose so.
#ifdef ALLOC_FAILURE_ZERO_SIZE_NULL
constexpr bool zero_size_gives_null = true;
#else
constexpr bool zero_size_gives_null = false;
#endif

}  // namespace

extern "C" {

void *__wrap_malloc(std::size_t size) {
    if (zero_size_gives_null && size == 0) return nullptr;
    if (next_fails()) return nullptr;
    void *block = __real_malloc(size);
    remember(block);
    return block;
}

void *__wrap_calloc(std::size_t count, std::size_t size) {
    if (zero_size_gives_null && (count == 0 || size == 0)) return nullptr;
    if (next_fails()) return nullptr;
    void *block = __real_calloc(count, size);
    remember(block);
    return block;
}

void *__wrap_realloc(void *block, std::size_t size) {
    if (next_fails()) return nullptr;
    void *moved = __real_realloc(block, size);
    if (moved != nullptr || size == 0) forget(block);
    remember(moved);
    return moved;
}

void __wrap_free(void *block) {
    forget(block);
    __real_free(block);
}

}  // extern "C"
