// base64_decode on arbitrary text, checked byte for byte against the
// reference decoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reference_model.h"
#include "tea_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The decoder reads up to the NUL, as C callers hand it text.
    const std::string text(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    const auto expected = reference::base64_decode(text);

    const uint64_t untouched = 0xA5A5A5A5A5A5A5A5u;
    uint64_t n = untouched;
    uint8_t *got = base64_decode(text.c_str(), &n);
    if (!expected) {
        if (got != nullptr || n != untouched) std::abort();
        return 0;
    }
    if (got == nullptr || n != expected->size()) std::abort();
    if (n > 0 && std::memcmp(got, expected->data(), n) != 0) std::abort();
    std::free(got);
    return 0;
}
