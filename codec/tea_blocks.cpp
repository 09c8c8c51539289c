// TEA over runs of whole blocks: the plain one-block-at-a-time loop, and an
// interleaved form for CPUs without AVX2. One block is a chain of 64
// dependent half-rounds, so the plain loop waits on latency; running several
// independent blocks side by side fills the execution units instead.
#include <cstring>

#include "tea_constants.h"
#include "tea_paths.h"

namespace tea_paths {

namespace {

// One half-round, y += ((z << 4) + ka) ^ (z + sum) ^ ((z >> 5) + kb), with
// y2 = 2y and z2 = 2z kept alongside: (z << 4) + ka is then the single LEA
// ka + 8 * z2, and the chain from one half-round to the next is four
// instructions instead of five. That is worth one more instruction only while
// latency rules, that is for one or two blocks at a time; the compiler does
// not find this form on its own.
inline void encipher_half(uint32_t &y, uint32_t &y2, uint32_t z, uint32_t z2, uint32_t ka,
                          uint32_t kb, uint32_t sum) {
    uint32_t left, middle, right;
    asm("lea (%q[ka],%q[z2],8), %[left]\n\t"
        "lea (%q[z],%q[sum]), %[middle]\n\t"
        "mov %[z], %[right]\n\t"
        "shr $5, %[right]\n\t"
        "add %[kb], %[right]\n\t"
        "xor %[middle], %[left]\n\t"
        "xor %[right], %[left]\n\t"
        "add %[left], %[y]\n\t"
        "lea (%q[y2],%q[left],2), %[y2]"
        : [left] "=&r"(left), [middle] "=&r"(middle), [right] "=&r"(right), [y] "+r"(y),
          [y2] "+r"(y2)
        : [z] "r"(z), [z2] "r"(z2), [ka] "r"(ka), [kb] "r"(kb), [sum] "r"(sum));
}

template <int N>
inline void encipher_lanes(const uint8_t *src, uint8_t *dst, const tea_key &k) {
    uint32_t y[N], z[N];
    for (int j = 0; j < N; ++j) {
        y[j] = bytes_to_uint32(src + 8 * j);
        z[j] = bytes_to_uint32(src + 8 * j + 4);
    }
    uint32_t sum = 0;
    if constexpr (N <= 2) {
        uint32_t y2[N], z2[N];
        for (int j = 0; j < N; ++j) y2[j] = 2 * y[j], z2[j] = 2 * z[j];
#pragma GCC unroll 4
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum += tea_delta;
            for (int j = 0; j < N; ++j) encipher_half(y[j], y2[j], z[j], z2[j], k.k0, k.k1, sum);
            for (int j = 0; j < N; ++j) encipher_half(z[j], z2[j], y[j], y2[j], k.k2, k.k3, sum);
        }
    } else {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum += tea_delta;
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) y[j] += ((z[j] << 4) + k.k0) ^ (z[j] + sum) ^ ((z[j] >> 5) + k.k1);
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) z[j] += ((y[j] << 4) + k.k2) ^ (y[j] + sum) ^ ((y[j] >> 5) + k.k3);
        }
    }
    for (int j = 0; j < N; ++j) {
        uint32_to_bytes(y[j], dst + 8 * j);
        uint32_to_bytes(z[j], dst + 8 * j + 4);
    }
}

// The deciphering half-round, y -= ((z << 4) + ka) ^ (z + sum) ^ ((z >> 5) + kb),
// in the same four-instruction chain. LEA cannot subtract, so the mix is
// formed negated, ~x = ((z << 4) + ka) ^ ~(z + sum) ^ ((z >> 5) + kb), with
// ~(z + sum) = ~sum - z, and y - x = (y + 1) + ~x, 2y - 2x = (2y + 2) + 2 * ~x;
// the + 1 and + 2 wait on nothing.
inline void decipher_half(uint32_t &y, uint32_t &y2, uint32_t z, uint32_t z2, uint32_t ka,
                          uint32_t kb, uint32_t not_sum) {
    uint32_t left, middle, right;
    asm("add $1, %[y]\n\t"
        "add $2, %[y2]\n\t"
        "lea (%q[ka],%q[z2],8), %[left]\n\t"
        "mov %[not_sum], %[middle]\n\t"
        "sub %[z], %[middle]\n\t"
        "mov %[z], %[right]\n\t"
        "shr $5, %[right]\n\t"
        "add %[kb], %[right]\n\t"
        "xor %[middle], %[left]\n\t"
        "xor %[right], %[left]\n\t"
        "add %[left], %[y]\n\t"
        "lea (%q[y2],%q[left],2), %[y2]"
        : [left] "=&r"(left), [middle] "=&r"(middle), [right] "=&r"(right), [y] "+r"(y),
          [y2] "+r"(y2)
        : [z] "r"(z), [z2] "r"(z2), [ka] "r"(ka), [kb] "r"(kb), [not_sum] "r"(not_sum));
}

template <int N>
inline void decipher_lanes(const uint8_t *src, uint8_t *dst, const tea_key &k) {
    uint32_t y[N], z[N];
    for (int j = 0; j < N; ++j) {
        y[j] = bytes_to_uint32(src + 8 * j);
        z[j] = bytes_to_uint32(src + 8 * j + 4);
    }
    uint32_t sum = tea_decrypt_sum;
    if constexpr (N <= 2) {
        uint32_t y2[N], z2[N];
        for (int j = 0; j < N; ++j) y2[j] = 2 * y[j], z2[j] = 2 * z[j];
#pragma GCC unroll 4
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            for (int j = 0; j < N; ++j) decipher_half(z[j], z2[j], y[j], y2[j], k.k2, k.k3, ~sum);
            for (int j = 0; j < N; ++j) decipher_half(y[j], y2[j], z[j], z2[j], k.k0, k.k1, ~sum);
            sum -= tea_delta;
        }
    } else {
#pragma GCC unroll 8
        for (uint32_t i = 0; i < tea_cycles; ++i) {
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) z[j] -= ((y[j] << 4) + k.k2) ^ (y[j] + sum) ^ ((y[j] >> 5) + k.k3);
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) y[j] -= ((z[j] << 4) + k.k0) ^ (z[j] + sum) ^ ((z[j] >> 5) + k.k1);
            sum -= tea_delta;
        }
    }
    for (int j = 0; j < N; ++j) {
        uint32_to_bytes(y[j], dst + 8 * j);
        uint32_to_bytes(z[j], dst + 8 * j + 4);
    }
}

// Three blocks at a time: six words in flight next to the key and the
// temporaries still fit the general registers, and their three chains keep
// the ALUs about as busy as the latency allows. Four blocks spill to the
// stack and run slower (1 MiB: 6.8 ms against 5.1 ms).
template <void (*Lanes3)(const uint8_t *, uint8_t *, const tea_key &),
          void (*Lanes2)(const uint8_t *, uint8_t *, const tea_key &),
          void (*Lanes1)(const uint8_t *, uint8_t *, const tea_key &)>
inline void run_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    for (; blocks >= 3; blocks -= 3, src += 24, dst += 24) Lanes3(src, dst, k);
    if (blocks == 2) Lanes2(src, dst, k);
    if (blocks == 1) Lanes1(src, dst, k);
}

}  // namespace

tea_key key_from_bytes(const uint8_t *key) {
    return {bytes_to_uint32(key), bytes_to_uint32(key + 4), bytes_to_uint32(key + 8),
            bytes_to_uint32(key + 12)};
}

void encipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    for (uint64_t b = 0; b < blocks; ++b, src += 8, dst += 8) {
        uint32_t y = bytes_to_uint32(src);
        uint32_t z = bytes_to_uint32(src + 4);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum += tea_delta;
            y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
            z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
        }
        uint32_to_bytes(y, dst);
        uint32_to_bytes(z, dst + 4);
    }
}

void decipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    for (uint64_t b = 0; b < blocks; ++b, src += 8, dst += 8) {
        uint32_t y = bytes_to_uint32(src);
        uint32_t z = bytes_to_uint32(src + 4);
        uint32_t sum = tea_decrypt_sum;
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
            y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
            sum -= tea_delta;
        }
        uint32_to_bytes(y, dst);
        uint32_to_bytes(z, dst + 4);
    }
}

void encipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    run_interleaved<encipher_lanes<3>, encipher_lanes<2>, encipher_lanes<1>>(src, dst, blocks, k);
}

void decipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    run_interleaved<decipher_lanes<3>, decipher_lanes<2>, decipher_lanes<1>>(src, dst, blocks, k);
}

}  // namespace tea_paths
