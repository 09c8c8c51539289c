// Base64 (RFC 4648 alphabet, "=" padding): exact encoder, lenient decoder.
#include "tea_codec.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char base64_table[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, "=" and NUL included, reads as 0: the
// decoder accepts any text whose length is a multiple of 4.
constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> table{};
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(base64_table[i])] = i;
    return table;
}
constexpr std::array<uint8_t, 256> base64_decode_table = make_decode_table();

constexpr uint64_t max_encodable_groups = (UINT64_MAX - 1) / 4;

inline void encode_group(uint32_t v, char *out) {
    out[0] = base64_table[(v >> 18) & 0x3F];
    out[1] = base64_table[(v >> 12) & 0x3F];
    out[2] = base64_table[(v >> 6) & 0x3F];
    out[3] = base64_table[v & 0x3F];
}

inline uint32_t decode_group(const char *in) {
    const auto *u = reinterpret_cast<const unsigned char *>(in);
    return uint32_t{base64_decode_table[u[0]]} << 18 | uint32_t{base64_decode_table[u[1]]} << 12 |
           uint32_t{base64_decode_table[u[2]]} << 6 | uint32_t{base64_decode_table[u[3]]};
}

}  // namespace

extern "C" char *base64_encode(const uint8_t *data, uint64_t len, uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    const uint64_t groups = len / 3 + (len % 3 != 0);
    if ((data == nullptr && len > 0) || groups > max_encodable_groups) {
        *out_len = 0;
        return nullptr;
    }
    const uint64_t text_len = groups * 4;
    *out_len = text_len;
    auto *text = static_cast<char *>(std::malloc(text_len + 1));
    if (text == nullptr) return nullptr;

    const uint64_t whole = len - len % 3;
    char *out = text;
    for (uint64_t i = 0; i < whole; i += 3, out += 4) {
        encode_group(uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2], out);
    }
    if (len % 3 != 0) {
        const bool two = len % 3 == 2;
        const uint32_t v = uint32_t{data[whole]} << 16 | (two ? uint32_t{data[whole + 1]} << 8 : 0);
        encode_group(v, out);
        if (!two) out[2] = '=';
        out[3] = '=';
        out += 4;
    }
    *out = '\0';
    return text;
}

extern "C" uint8_t *base64_decode(const char *text, uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if (text == nullptr) {
        *out_len = 0;
        return nullptr;
    }
    const uint64_t n = std::strlen(text);
    if (n % 4 != 0) return nullptr;
    const uint64_t pads = n == 0 ? 0 : (text[n - 1] == '=') + (text[n - 2] == '=');
    const uint64_t size = n / 4 * 3 - pads;
    *out_len = size;
    auto *bytes = static_cast<uint8_t *>(std::malloc(size));
    if (bytes == nullptr) return nullptr;
    if (n == 0) return bytes;

    // Every group but the last yields three bytes; the last yields what the
    // padding count leaves of its three.
    const uint64_t last = n - 4;
    uint8_t *out = bytes;
    for (uint64_t i = 0; i < last; i += 4, out += 3) {
        const uint32_t v = decode_group(text + i);
        out[0] = static_cast<uint8_t>(v >> 16);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v);
    }
    const uint32_t v = decode_group(text + last);
    const uint8_t tail[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v)};
    std::memcpy(out, tail, 3 - pads);
    return bytes;
}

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
