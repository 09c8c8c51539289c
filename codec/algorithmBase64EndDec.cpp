// Base64 (RFC 4648 alphabet, "=" padding): exact encoder, lenient decoder.
#include <array>
#include <cstdlib>
#include <cstring>

#include "forms.h"
#include "tea_constants.h"
#include "tea_codec.h"

using tea_codec::base64_alphabet;

namespace {

// Every byte outside the alphabet, "=" and NUL included, reads as 0: the
// decoder accepts any text whose length is a multiple of 4.
constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> table{};
    for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(base64_alphabet[i])] = i;
    return table;
}
constexpr std::array<uint8_t, 256> base64_decode_table = make_decode_table();

// The longest data whose text length and NUL still count in 64 bits.
constexpr uint64_t max_encodable_len = (UINT64_MAX - 1) / 4 * 3;

inline void encode_group(uint32_t v, char *out) {
    out[0] = base64_alphabet[(v >> 18) & 0x3F];
    out[1] = base64_alphabet[(v >> 12) & 0x3F];
    out[2] = base64_alphabet[(v >> 6) & 0x3F];
    out[3] = base64_alphabet[v & 0x3F];
}

inline uint32_t decode_group(const char *in) {
    const auto *u = reinterpret_cast<const unsigned char *>(in);
    return uint32_t{base64_decode_table[u[0]]} << 18 | uint32_t{base64_decode_table[u[1]]} << 12 |
           uint32_t{base64_decode_table[u[2]]} << 6 | uint32_t{base64_decode_table[u[3]]};
}

// The plain forms, also inlined at the end of the short ones.
inline __attribute__((always_inline)) uint64_t encode_groups(const uint8_t *data, uint64_t len,
                                                             char *text) {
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
    return static_cast<uint64_t>(out - text);
}

inline __attribute__((always_inline)) uint64_t decode_groups(const char *text, uint64_t n,
                                                             uint8_t *out) {
    const uint64_t size = tea_codec::base64_decoded_size(text, n);
    if (n == 0) return 0;
    // Every group but the last yields three bytes; the last yields what the
    // padding count leaves of its three.
    const uint64_t last = n - 4;
    uint8_t *dst = out;
    for (uint64_t i = 0; i < last; i += 4, dst += 3) {
        const uint32_t v = decode_group(text + i);
        dst[0] = static_cast<uint8_t>(v >> 16);
        dst[1] = static_cast<uint8_t>(v >> 8);
        dst[2] = static_cast<uint8_t>(v);
    }
    const uint32_t v = decode_group(text + last);
    const uint64_t keep = size - last / 4 * 3;
    dst[0] = static_cast<uint8_t>(v >> 16);
    if (keep > 1) dst[1] = static_cast<uint8_t>(v >> 8);
    if (keep > 2) dst[2] = static_cast<uint8_t>(v);
    return size;
}

}  // namespace

namespace tea_codec {

uint64_t base64_encode_plain(const uint8_t *data, uint64_t len, char *text) {
    return encode_groups(data, len, text);
}

uint64_t base64_decode_plain(const char *text, uint64_t n, uint8_t *out) {
    return decode_groups(text, n, out);
}

uint64_t base64_encode_short(const uint8_t *data, uint64_t len, char *text) {
    uint64_t done = 0;
    char *out = text;
    for (; len - done >= 8; done += 6, out += 8) {
        uint64_t v;
        std::memcpy(&v, data + done, 8);
        v = big_endian_order64(v);
        // Gathered in a register: eight byte stores read back as one word
        // would stall on store forwarding.
        uint64_t letters = 0;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) {
            letters |= uint64_t{static_cast<uint8_t>(base64_alphabet[(v >> (58 - 6 * j)) & 0x3F])}
                       << (8 * j);
        }
        // Letter j sits in byte j counted from the least significant end.
        letters = little_endian_order64(letters);
        std::memcpy(out, &letters, 8);
    }
    return static_cast<uint64_t>(out - text) + encode_groups(data + done, len - done, out);
}

uint64_t base64_decode_short(const char *text, uint64_t n, uint8_t *out) {
    const auto *u = reinterpret_cast<const unsigned char *>(text);
    uint64_t done = 0;
    uint8_t *dst = out;
    // The last group, which may carry padding, is left to the plain form.
    for (; n - done > 8; done += 8, dst += 6) {
        uint64_t v = 0;
#pragma GCC unroll 8
        for (uint64_t j = 0; j < 8; ++j) v = v << 6 | base64_decode_table[u[done + j]];
        v = big_endian_order64(v << 16);
        std::memcpy(dst, &v, 6);
    }
    return static_cast<uint64_t>(dst - out) + decode_groups(text + done, n - done, dst);
}

}  // namespace tea_codec

namespace tea_codec {

char *base64_encode_text(const uint8_t *data, uint64_t len, uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if ((data == nullptr && len > 0) || len > max_encodable_len) {
        *out_len = 0;
        return nullptr;
    }
    const uint64_t text_len = base64_encoded_size(len);
    *out_len = text_len;
    auto *text = static_cast<char *>(allocate(text_len + 1));
    if (text == nullptr) return nullptr;
    text[base64_encode_into(data, len, text)] = '\0';
    return text;
}

uint8_t *base64_decode_bytes(const char *text, uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if (text == nullptr) {
        *out_len = 0;
        return nullptr;
    }
    const uint64_t n = std::strlen(text);
    if (n % 4 != 0) return nullptr;
    const uint64_t size = base64_decoded_size(text, n);
    *out_len = size;
    auto *bytes = static_cast<uint8_t *>(allocate(size));
    if (bytes == nullptr) return nullptr;
    base64_decode_into(text, n, bytes);
    return bytes;
}

}  // namespace tea_codec

extern "C" char *base64_encode(const uint8_t *data, uint64_t len, uint64_t *out_len) {
    return tea_codec::base64_encode_text(data, len, out_len);
}

extern "C" uint8_t *base64_decode(const char *text, uint64_t *out_len) {
    return tea_codec::base64_decode_bytes(text, out_len);
}
