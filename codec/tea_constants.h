// TEA's constants and its word packing (most significant byte first), shared
// by every TEA form, the key assembly and the JNI binding.
#pragma once

#include <cstdint>
#include <cstring>

namespace tea_codec {

constexpr uint32_t tea_delta = 0x9E3779B9u;
constexpr uint32_t tea_cycles = 32;
constexpr uint32_t tea_decrypt_sum = tea_delta * tea_cycles;  // 0xC6EF3720 mod 2^32

// Each TEA form writes both directions from one template on this.
enum class tea_direction { to_cipher, to_plain };

// Internal linkage on purpose: each unit gets its own copy, inlined, and the
// library exports nothing for them.
static inline uint32_t bytes_to_uint32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

static inline void uint32_to_bytes(uint32_t v, uint8_t *p) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

}  // namespace tea_codec
