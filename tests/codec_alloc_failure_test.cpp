// What each C function leaves in *out_len when its allocation fails, as
// tea_codec.h promises. The codec's objects are linked into this executable,
// so that the heap-failure injector sees their malloc calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "alloc_failure.h"
#include "tea_codec.h"

namespace {

// A value no call writes by chance: "untouched" means it is still there.
constexpr uint64_t untouched = 0xC0FFEE;

TEST(CodecAllocationFailure, NullResultAndTheDocumentedLength) {
    uint8_t key[16];
    tea_secret(key, 1, 2, 3);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    const uint8_t sixteen[16] = {};
    const struct {
        const char *function;
        std::function<void *(uint64_t *)> call;
        uint64_t length_on_success;
        uint64_t length_on_failure;
    } cases[] = {
        {"tea_encrypt", [&](uint64_t *n) { return tea_encrypt(five, sizeof five, key, n); }, 8, 8},
        {"tea_decrypt", [&](uint64_t *n) { return tea_decrypt(sixteen, sizeof sixteen, key, n); },
         16, untouched},
        {"base64_encode", [&](uint64_t *n) { return base64_encode(five, sizeof five, n); }, 8, 8},
        {"base64_decode", [&](uint64_t *n) { return base64_decode("AAAAAA==", n); }, 4, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.function);
        void *result = nullptr;
        uint64_t length = untouched;
        const long allocations = alloc_failure::for_each_failure(
            [&] {
                length = untouched;
                result = c.call(&length);
            },
            [&](long fail_at, const alloc_failure::outcome &o) {
                SCOPED_TRACE("allocation failing: " + std::to_string(fail_at));
                if (fail_at == alloc_failure::never) {
                    EXPECT_NE(result, nullptr);
                    EXPECT_EQ(length, c.length_on_success);
                    std::free(result);
                    return;
                }
                EXPECT_TRUE(o.failed);
                EXPECT_EQ(result, nullptr);
                EXPECT_EQ(length, c.length_on_failure);
                EXPECT_EQ(o.live_blocks, 0u);
            });
        EXPECT_GT(allocations, 0) << "the heap-failure injector saw no allocation";
    }
}

}  // namespace
