// base64_decode on arbitrary text, checked byte for byte against a plain
// decoder written here from the decoding rules: a length that is not a
// multiple of 4 is refused, a "=" in each of the last two places drops one
// byte, and every character outside the alphabet ("=" included) reads as 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tea_codec.h"

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t sextet(char c) {
    if (c == '\0') return 0;
    const char *at = std::strchr(alphabet, c);
    return at == nullptr ? 0 : static_cast<uint32_t>(at - alphabet);
}

bool reference_decode(const std::string &text, std::vector<uint8_t> *out) {
    if (text.size() % 4 != 0) return false;
    size_t pads = 0;
    if (!text.empty()) pads = (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=');
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) v = v << 6 | sextet(text[i + j]);
        bytes.push_back(static_cast<uint8_t>(v >> 16));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    bytes.resize(bytes.size() - pads);
    *out = bytes;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The decoder reads up to the NUL, as C callers hand it text.
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    std::vector<uint8_t> expected;
    const bool accepted = reference_decode(text, &expected);

    const uint64_t untouched = 0xA5A5A5A5A5A5A5A5u;
    uint64_t n = untouched;
    uint8_t *got = base64_decode(text.c_str(), &n);
    if (!accepted) {
        if (got != nullptr || n != untouched) std::abort();
        return 0;
    }
    if (got == nullptr || n != expected.size()) std::abort();
    if (n > 0 && std::memcmp(got, expected.data(), n) != 0) std::abort();
    std::free(got);
    return 0;
}
