// base64_encode then base64_decode on arbitrary bytes: the text has the
// exact length, alphabet and padding of RFC 4648, and decodes to the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tea_codec.h"

namespace {

bool in_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint64_t text_len = 0;
    char *text = base64_encode(data, size, &text_len);
    if (text == nullptr || text_len != (size + 2) / 3 * 4 || std::strlen(text) != text_len)
        std::abort();
    const uint64_t pads = (3 - size % 3) % 3;
    for (uint64_t i = 0; i < text_len; ++i) {
        const bool pad_place = i >= text_len - pads;
        if (pad_place ? text[i] != '=' : !in_alphabet(text[i])) std::abort();
    }

    uint64_t n = 0;
    uint8_t *back = base64_decode(text, &n);
    std::free(text);
    if (back == nullptr || n != size) std::abort();
    if (size > 0 && std::memcmp(back, data, size) != 0) std::abort();
    std::free(back);
    return 0;
}
