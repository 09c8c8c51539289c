// TEA over byte buffers (ECB, zero padding, big-endian words) and key assembly.
#include <cstdlib>
#include <cstring>

#include "forms.h"
#include "tea_codec.h"
#include "tea_constants.h"

using tea_codec::tea_block_size;

namespace {

// Generated at configure time from TEA_DEFAULT_KEY or TEA_DEFAULT_KEY_FILE,
// so that no key value lives in the source tree.
constexpr uint8_t default_key[16] = {
#include "default_key.inc"
};

// A short text with a partial last block is copied and padded first, so that
// all its blocks run side by side; a long one is enciphered straight from the
// source and only its last block goes through a padded copy.
constexpr uint64_t copy_limit = 256;

}  // namespace

namespace tea_codec {

tea_key key_from_bytes(const uint8_t *key) {
    return {bytes_to_uint32(key), bytes_to_uint32(key + 4), bytes_to_uint32(key + 8),
            bytes_to_uint32(key + 12)};
}

// The one place that says what key words mean: 0, 0, 0 is the default key;
// any other a, b, c are the first three key words, and the fourth is 0.
tea_key key_from_words(int32_t a, int32_t b, int32_t c) {
    if (a == 0 && b == 0 && c == 0) return key_from_bytes(default_key);
    return {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c), 0};
}

}  // namespace tea_codec

extern "C" uint8_t *tea_encrypt(const uint8_t *src, uint64_t len, const uint8_t *key,
                                uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if (key == nullptr || (src == nullptr && len > 0) || len > UINT64_MAX - (tea_block_size - 1)) {
        *out_len = 0;
        return nullptr;
    }
    const uint64_t padded = tea_codec::tea_padded_size(len);
    *out_len = padded;
    auto *buf = static_cast<uint8_t *>(tea_codec::allocate(padded));
    if (buf == nullptr) return nullptr;
    const tea_codec::tea_key k = tea_codec::key_from_bytes(key);
    const uint64_t whole = len / tea_block_size * tea_block_size;
    if (whole == len) {
        tea_codec::encipher(src, buf, len / tea_block_size, k);
    } else if (len <= copy_limit) {
        std::memcpy(buf, src, static_cast<size_t>(len));
        std::memset(buf + len, 0, static_cast<size_t>(padded - len));
        tea_codec::encipher(buf, buf, padded / tea_block_size, k);
    } else {
        tea_codec::encipher(src, buf, whole / tea_block_size, k);
        uint8_t last[tea_block_size] = {};
        std::memcpy(last, src + whole, static_cast<size_t>(len - whole));
        tea_codec::encipher(last, buf + whole, 1, k);
    }
    return buf;
}

extern "C" uint8_t *tea_decrypt(const uint8_t *src, uint64_t len, const uint8_t *key,
                                uint64_t *out_len) {
    if (out_len == nullptr) return nullptr;
    if (len % tea_block_size != 0 || key == nullptr || (src == nullptr && len > 0)) {
        *out_len = 0;
        return nullptr;
    }
    auto *buf = static_cast<uint8_t *>(tea_codec::allocate(len));
    if (buf == nullptr) return nullptr;
    *out_len = len;
    tea_codec::decipher(src, buf, len / tea_block_size, tea_codec::key_from_bytes(key));
    return buf;
}

extern "C" void tea_secret(uint8_t key[16], int32_t a, int32_t b, int32_t c) {
    if (key == nullptr) return;
    const tea_codec::tea_key k = tea_codec::key_from_words(a, b, c);
    tea_codec::uint32_to_bytes(k.k0, key);
    tea_codec::uint32_to_bytes(k.k1, key + 4);
    tea_codec::uint32_to_bytes(k.k2, key + 8);
    tea_codec::uint32_to_bytes(k.k3, key + 12);
}
