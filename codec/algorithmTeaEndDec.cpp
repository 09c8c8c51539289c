// TEA over byte buffers (ECB, zero padding, big-endian words) and key assembly.
#include "tea_codec.h"

#include <cstdlib>
#include <cstring>

namespace {

// Generated at configure time from TEA_DEFAULT_KEY or TEA_DEFAULT_KEY_FILE,
// so that no key value lives in the source tree.
constexpr uint8_t default_key[16] = {
#include "default_key.inc"
};

constexpr uint32_t tea_delta = 0x9E3779B9u;
constexpr uint32_t tea_cycles = 32;
constexpr uint32_t tea_decrypt_sum = tea_delta * tea_cycles;  // 0xC6EF3720 mod 2^32
constexpr uint64_t tea_block = 8;

inline uint32_t bytes_to_uint32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline void uint32_to_bytes(uint32_t v, uint8_t *p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

struct key_words {
    uint32_t k0, k1, k2, k3;
};

key_words load_key(const uint8_t *key) {
    return {bytes_to_uint32(key), bytes_to_uint32(key + 4), bytes_to_uint32(key + 8),
            bytes_to_uint32(key + 12)};
}

void encipher_blocks(uint8_t *buf, uint64_t len, key_words k) {
    for (uint64_t off = 0; off < len; off += tea_block) {
        uint32_t y = bytes_to_uint32(buf + off);
        uint32_t z = bytes_to_uint32(buf + off + 4);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum += tea_delta;
            y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
            z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
        }
        uint32_to_bytes(y, buf + off);
        uint32_to_bytes(z, buf + off + 4);
    }
}

void decipher_blocks(uint8_t *buf, uint64_t len, key_words k) {
    for (uint64_t off = 0; off < len; off += tea_block) {
        uint32_t y = bytes_to_uint32(buf + off);
        uint32_t z = bytes_to_uint32(buf + off + 4);
        uint32_t sum = tea_decrypt_sum;
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
            y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
            sum -= tea_delta;
        }
        uint32_to_bytes(y, buf + off);
        uint32_to_bytes(z, buf + off + 4);
    }
}

}  // namespace

extern "C" uint8_t *tea_encrypt(const uint8_t *src, uint64_t len, const uint8_t *key,
                                uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if (key == nullptr || (src == nullptr && len > 0) || len > UINT64_MAX - (tea_block - 1)) {
        *out_len = 0;
        return nullptr;
    }
    const uint64_t padded = (len + tea_block - 1) & ~(tea_block - 1);
    *out_len = padded;
    auto *buf = static_cast<uint8_t *>(std::malloc(padded));
    if (buf == nullptr) return nullptr;
    if (len > 0) std::memcpy(buf, src, len);
    std::memset(buf + len, 0, padded - len);
    encipher_blocks(buf, padded, load_key(key));
    return buf;
}

extern "C" uint8_t *tea_decrypt(const uint8_t *src, uint64_t len, const uint8_t *key,
                                uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if (len % tea_block != 0 || key == nullptr || (src == nullptr && len > 0)) {
        *out_len = 0;
        return nullptr;
    }
    auto *buf = static_cast<uint8_t *>(std::malloc(len));
    if (buf == nullptr) return nullptr;
    if (len > 0) std::memcpy(buf, src, len);
    *out_len = len;
    decipher_blocks(buf, len, load_key(key));
    return buf;
}

extern "C" void tea_secret(uint8_t key[16], int32_t a, int32_t b, int32_t c) {
    if (key == nullptr) return;
    if (a == 0 && b == 0 && c == 0) {
        std::memcpy(key, default_key, sizeof default_key);
        return;
    }
    uint32_to_bytes(static_cast<uint32_t>(a), key);
    uint32_to_bytes(static_cast<uint32_t>(b), key + 4);
    uint32_to_bytes(static_cast<uint32_t>(c), key + 8);
    std::memset(key + 12, 0, 4);
}
