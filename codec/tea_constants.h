// TEA's constants and the format's byte order (most significant byte first),
// shared by every TEA form, the short Base64 forms, the key assembly and the
// JNI binding.
#pragma once

#include <cstdint>
#include <cstring>

namespace tea_codec {

constexpr uint32_t tea_delta = 0x9E3779B9u;
constexpr uint32_t tea_cycles = 32;
constexpr uint32_t tea_decrypt_sum = tea_delta * tea_cycles;  // 0xC6EF3720 mod 2^32

// Each TEA form writes both directions from one template on this.
enum class tea_direction { to_cipher, to_plain };

// The format's words are big-endian whatever the host's order: a word read
// with memcpy is swapped only where the host stores it the other way round.
// Internal linkage on purpose: each unit gets its own copy, inlined, and the
// library exports nothing for them.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool host_is_little_endian = true;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool host_is_little_endian = false;
#else
#error "the compiler does not say the target's byte order"
#endif

// Between the host's order and most significant byte first; the same swap
// goes either way.
static inline uint32_t big_endian_order32(uint32_t v) {
    return host_is_little_endian ? __builtin_bswap32(v) : v;
}

static inline uint64_t big_endian_order64(uint64_t v) {
    return host_is_little_endian ? __builtin_bswap64(v) : v;
}

// Between the host's order and least significant byte first.
static inline uint64_t little_endian_order64(uint64_t v) {
    return host_is_little_endian ? v : __builtin_bswap64(v);
}

static inline uint32_t bytes_to_uint32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return big_endian_order32(v);
}

static inline void uint32_to_bytes(uint32_t v, uint8_t *p) {
    v = big_endian_order32(v);
    std::memcpy(p, &v, 4);
}

}  // namespace tea_codec
