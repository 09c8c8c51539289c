// The library's exported main: a Base64 round trip of a fixed text. It is
// kept out of the codec objects so that test and benchmark programs can link
// those objects next to a main of their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tea_codec.h"

extern "C" TEA_API int main(void) {
    static const char sample[] = "hello base64 test";
    uint64_t text_len = 0;
    char *text = base64_encode(reinterpret_cast<const uint8_t *>(sample), std::strlen(sample),
                               &text_len);
    if (text == nullptr) return 1;
    std::printf("encode: %s\n", text);

    uint64_t plain_len = 0;
    uint8_t *plain = base64_decode(text, &plain_len);
    std::free(text);
    if (plain == nullptr) return 1;
    std::printf("decode: %.*s\n", static_cast<int>(plain_len), reinterpret_cast<char *>(plain));
    std::free(plain);
    return 0;
}
