// The library's exported main: a Base64 round trip of a fixed text, the
// demonstration a loader or examples/run_main.c can call. Its folder keeps it
// out of the codec objects, which test and benchmark programs link next to a
// main of their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms.h"
#include "tea_codec.h"

// The codec is reached through its internal entries: the exported names may
// belong to another definition in the process. Lines that cannot be written
// (stdout on a full disk, or closed) make a non-zero result, which the
// stream shows only once its buffer is flushed.
extern "C" TEA_API int main(void) {
    static const char sample[] = "hello base64 test";
    uint64_t text_len = 0;
    char *text = tea_codec::base64_encode_text(reinterpret_cast<const uint8_t *>(sample),
                                               std::strlen(sample), &text_len);
    if (text == nullptr) return 1;
    std::printf("encode: %s\n", text);

    uint64_t plain_len = 0;
    uint8_t *plain = tea_codec::base64_decode_bytes(text, &plain_len);
    std::free(text);
    if (plain == nullptr) return 1;
    std::printf("decode: %.*s\n", static_cast<int>(plain_len), reinterpret_cast<char *>(plain));
    std::free(plain);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return 1;
    return 0;
}
