// The portable TEA forms over runs of whole blocks: the plain form, one block
// at a time, and an interleaved form for CPUs without vector forms. One block
// is a chain of 64 dependent half-rounds, so the plain form waits on latency;
// running several independent blocks side by side fills the execution units
// instead.
#include <cstring>

#include "forms.h"
#include "tea_constants.h"

namespace tea_codec {

namespace {

// A half-round adds ((z << 4) + ka) ^ (z + sum) ^ ((z >> 5) + kb) to y. The
// lane forms keep zk = (z << 4) + k0 next to z and yk = (y << 4) + k2 next to
// y, each moved by 16 times the step its word takes: the left term is then
// ready as soon as the word is, and from one step to the next the chain is
// four operations (add the step, form z + sum, xor the left term, xor the
// right one) instead of five. That holds only with the right term xored last,
// as it is the last one ready; the empty asm keeps the compiler from
// regrouping the xors.
inline uint32_t mix(uint32_t shifted_plus_key, uint32_t v, uint32_t sum, uint32_t kb) {
    uint32_t left_and_middle = shifted_plus_key ^ (v + sum);
    asm("" : "+r"(left_and_middle));
    return left_and_middle ^ ((v >> 5) + kb);
}

struct lane {
    uint32_t y, z, yk, zk;
};

inline lane load_lane(const uint8_t *src, const tea_key &k) {
    const uint32_t y = bytes_to_uint32(src);
    const uint32_t z = bytes_to_uint32(src + 4);
    return {y, z, (y << 4) + k.k2, (z << 4) + k.k0};
}

inline void store_lane(const lane &s, uint8_t *dst) {
    uint32_to_bytes(s.y, dst);
    uint32_to_bytes(s.z, dst + 4);
}

// N blocks side by side, their chains independent: one or two blocks wait
// only on latency, three come close to filling the ALUs. Each count is a
// function of its own so that the pointers and counters of the loop around
// it do not take the registers its words need.
template <tea_direction D, int N>
__attribute__((noinline)) void run_lanes(const uint8_t *src, uint8_t *dst, const tea_key &k) {
    lane s[N];
    for (int j = 0; j < N; ++j) s[j] = load_lane(src + 8 * j, k);
    if constexpr (D == tea_direction::to_cipher) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum += tea_delta;
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) {
                const uint32_t step = mix(s[j].zk, s[j].z, sum, k.k1);
                s[j].y += step;
                s[j].yk += step << 4;
            }
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) {
                const uint32_t step = mix(s[j].yk, s[j].y, sum, k.k3);
                s[j].z += step;
                s[j].zk += step << 4;
            }
        }
    } else {
        uint32_t sum = tea_decrypt_sum;
        for (uint32_t i = 0; i < tea_cycles; ++i) {
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) {
                const uint32_t step = mix(s[j].yk, s[j].y, sum, k.k3);
                s[j].z -= step;
                s[j].zk -= step << 4;
            }
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) {
                const uint32_t step = mix(s[j].zk, s[j].z, sum, k.k1);
                s[j].y -= step;
                s[j].yk -= step << 4;
            }
            sum -= tea_delta;
        }
    }
    for (int j = 0; j < N; ++j) store_lane(s[j], dst + 8 * j);
}

// Three blocks at a time: their twelve words nearly fill the general
// registers already, and a fourth block would gain nothing on ALUs that
// three keep busy.
template <tea_direction D>
inline void run_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    for (; blocks >= 3; blocks -= 3, src += 24, dst += 24) run_lanes<D, 3>(src, dst, k);
    if (blocks == 2) run_lanes<D, 2>(src, dst, k);
    if (blocks == 1) run_lanes<D, 1>(src, dst, k);
}

template <tea_direction D>
inline void run_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    for (uint64_t b = 0; b < blocks; ++b, src += 8, dst += 8) {
        uint32_t y = bytes_to_uint32(src);
        uint32_t z = bytes_to_uint32(src + 4);
        if constexpr (D == tea_direction::to_cipher) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < tea_cycles; ++i) {
                sum += tea_delta;
                y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
                z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
            }
        } else {
            uint32_t sum = tea_decrypt_sum;
            for (uint32_t i = 0; i < tea_cycles; ++i) {
                z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
                y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
                sum -= tea_delta;
            }
        }
        uint32_to_bytes(y, dst);
        uint32_to_bytes(z, dst + 4);
    }
}

}  // namespace

void encipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    run_plain<tea_direction::to_cipher>(src, dst, blocks, k);
}

void decipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    run_plain<tea_direction::to_plain>(src, dst, blocks, k);
}

void encipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    run_interleaved<tea_direction::to_cipher>(src, dst, blocks, k);
}

void decipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    run_interleaved<tea_direction::to_plain>(src, dst, blocks, k);
}

}  // namespace tea_codec
