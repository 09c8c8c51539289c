// Plain TEA and Base64 as the fuzzers' yardstick, written from the token
// format's rules alone and sharing no code with the library: a fault in the
// codec's word packing, constants or tables cannot hide here as well.
//
// TEA: 32 cycles over 8-byte blocks of two big-endian words, the key as four
// big-endian words. Base64: RFC 4648's alphabet with "=" padding; the
// decoder refuses a length that is not a multiple of 4, reads every
// character outside the alphabet ("=" included) as 0, and drops one byte for
// a "=" in each of the last two places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace reference {

using bytes = std::vector<uint8_t>;

inline uint32_t be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline void put_be32(uint32_t v, uint8_t *p) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// buf zero-padded to whole blocks, then each block enciphered or deciphered
// under the 16 key bytes.
inline bytes tea(bytes buf, const uint8_t *key, bool encipher) {
    constexpr uint32_t delta = 0x9E3779B9u;
    const uint32_t k0 = be32(key), k1 = be32(key + 4), k2 = be32(key + 8), k3 = be32(key + 12);
    buf.resize((buf.size() + 7) / 8 * 8, 0);
    for (size_t off = 0; off < buf.size(); off += 8) {
        uint8_t *b = buf.data() + off;
        uint32_t y = be32(b), z = be32(b + 4);
        if (encipher) {
            for (uint32_t i = 1; i <= 32; ++i) {
                const uint32_t sum = delta * i;
                y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
                z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
            }
        } else {
            for (uint32_t i = 32; i >= 1; --i) {
                const uint32_t sum = delta * i;
                z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
                y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
            }
        }
        put_be32(y, b);
        put_be32(z, b + 4);
    }
    return buf;
}

inline constexpr char base64_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

inline std::string base64_encode(const bytes &data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t n = data.size() - i < 3 ? data.size() - i : 3;
        uint32_t v = uint32_t{data[i]} << 16;
        if (n > 1) v |= uint32_t{data[i + 1]} << 8;
        if (n > 2) v |= data[i + 2];
        for (size_t j = 0; j < 4; ++j)
            out += j <= n ? base64_alphabet[(v >> (18 - 6 * j)) & 0x3F] : '=';
    }
    return out;
}

inline uint32_t sextet(char c) {
    if (c == '\0') return 0;
    const char *at = std::strchr(base64_alphabet, c);
    return at == nullptr ? 0 : static_cast<uint32_t>(at - base64_alphabet);
}

inline std::optional<bytes> base64_decode(const std::string &text) {
    if (text.size() % 4 != 0) return std::nullopt;
    bytes out;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) v = v << 6 | sextet(text[i + j]);
        out.insert(out.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                               static_cast<uint8_t>(v)});
    }
    if (!text.empty())
        out.resize(out.size() - (text.back() == '=') - (text[text.size() - 2] == '='));
    return out;
}

}  // namespace reference
