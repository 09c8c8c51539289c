// The AVX-512 form of TEA over runs of blocks: sixteen blocks per group, y
// words in one register and z words in another. Only these functions use
// AVX-512; the library calls them only when the CPU and the OS both support
// it.
#include <immintrin.h>

#include "arch/x86/x86_forms.h"
#include "tea_constants.h"

namespace tea_codec {

namespace {

constexpr uint64_t group_blocks = 16;

// Every group is one chain of 64 dependent half-rounds of four operations
// (shift, add the key, xor the three terms, add the result), each waiting on
// the one before, while a half-round of one group is only six operations for
// vector units that start several a cycle. Four groups in flight still leave
// the units waiting on latency; eight keep them busy and ten gain nothing
// more (the readings are in benchmarks/README.md), although their sixteen
// state registers, the keys and the temporaries spill a few values to the
// stack.
constexpr int groups_in_flight = 8;

struct half_blocks {
    __m512i y, z;
};

struct key_vectors {
    __m512i k0, k1, k2, k3;
};

// Which 32-bit words of a group's two 64-byte halves exist when the group
// holds `blocks` blocks (0 to 16): the tail group is read and written
// through these masks, so nothing outside the caller's blocks is touched.
struct group_masks {
    __mmask16 low, high;
};

inline group_masks masks_for(uint64_t blocks) {
    const uint64_t words = 2 * blocks;
    const auto first = [](uint64_t n) {
        return static_cast<__mmask16>(n >= 16 ? 0xFFFFu : (1u << n) - 1u);
    };
    return {first(words), first(words > 16 ? words - 16 : 0)};
}

TEA_AVX512 inline __m512i swap_word_bytes(__m512i v) {
    const __m512i order = _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
    return _mm512_shuffle_epi8(v, order);
}

TEA_AVX512 inline half_blocks load16(const uint8_t *src, group_masks m) {
    const __m512i a = swap_word_bytes(_mm512_maskz_loadu_epi32(m.low, src));
    const __m512i b = swap_word_bytes(_mm512_maskz_loadu_epi32(m.high, src + 64));
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    return {_mm512_permutex2var_epi32(a, even, b), _mm512_permutex2var_epi32(a, odd, b)};
}

TEA_AVX512 inline void store16(half_blocks h, uint8_t *dst, group_masks m) {
    const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i second =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    _mm512_mask_storeu_epi32(dst, m.low,
                             swap_word_bytes(_mm512_permutex2var_epi32(h.y, first, h.z)));
    _mm512_mask_storeu_epi32(dst + 64, m.high,
                             swap_word_bytes(_mm512_permutex2var_epi32(h.y, second, h.z)));
}

// f(v) = ((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb), the three-way xor
// in one vpternlogd (0x96: a ^ b ^ c).
TEA_AVX512 inline __m512i round_mix(__m512i v, __m512i sum, __m512i ka, __m512i kb) {
    const __m512i left = _mm512_add_epi32(_mm512_slli_epi32(v, 4), ka);
    const __m512i right = _mm512_add_epi32(_mm512_srli_epi32(v, 5), kb);
    return _mm512_ternarylogic_epi32(left, _mm512_add_epi32(v, sum), right, 0x96);
}

TEA_AVX512 inline key_vectors broadcast(const tea_key &k) {
    return {_mm512_set1_epi32(static_cast<int>(k.k0)), _mm512_set1_epi32(static_cast<int>(k.k1)),
            _mm512_set1_epi32(static_cast<int>(k.k2)), _mm512_set1_epi32(static_cast<int>(k.k3))};
}

// Up to G * 16 blocks; the groups past `blocks` load and store nothing.
template <tea_direction D, int G>
TEA_AVX512 inline void run_groups(const uint8_t *src, uint8_t *dst, uint64_t blocks,
                                  const key_vectors &k) {
    group_masks m[G];
    half_blocks h[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        const uint64_t before = group_blocks * static_cast<uint64_t>(g);
        m[g] = masks_for(blocks > before ? blocks - before : 0);
        h[g] = load16(src + 8 * before, m[g]);
    }
    const __m512i delta = _mm512_set1_epi32(static_cast<int>(tea_delta));
    if constexpr (D == tea_direction::to_cipher) {
        __m512i sum = _mm512_setzero_si512();
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum = _mm512_add_epi32(sum, delta);
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g)
                h[g].y = _mm512_add_epi32(h[g].y, round_mix(h[g].z, sum, k.k0, k.k1));
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g)
                h[g].z = _mm512_add_epi32(h[g].z, round_mix(h[g].y, sum, k.k2, k.k3));
        }
    } else {
        __m512i sum = _mm512_set1_epi32(static_cast<int>(tea_decrypt_sum));
        for (uint32_t i = 0; i < tea_cycles; ++i) {
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g)
                h[g].z = _mm512_sub_epi32(h[g].z, round_mix(h[g].y, sum, k.k2, k.k3));
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g)
                h[g].y = _mm512_sub_epi32(h[g].y, round_mix(h[g].z, sum, k.k0, k.k1));
            sum = _mm512_sub_epi32(sum, delta);
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
        store16(h[g], dst + 8 * group_blocks * static_cast<uint64_t>(g), m[g]);
}

// The tail takes as few groups as hold it: on up to two groups a chain runs
// undisturbed, at about the AVX2 form's time for 8 blocks, while eight
// groups compete for the units and take longer than one chain
// (benchmarks/README.md).
template <tea_direction D>
TEA_AVX512 inline void run(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &key) {
    const key_vectors k = broadcast(key);
    constexpr uint64_t step = group_blocks * groups_in_flight;
    for (; blocks >= step; blocks -= step, src += 8 * step, dst += 8 * step) {
        run_groups<D, groups_in_flight>(src, dst, step, k);
    }
    if (blocks > 4 * group_blocks) {
        run_groups<D, groups_in_flight>(src, dst, blocks, k);
    } else if (blocks > 2 * group_blocks) {
        run_groups<D, 4>(src, dst, blocks, k);
    } else if (blocks > 0) {
        run_groups<D, 2>(src, dst, blocks, k);
    }
}

}  // namespace

TEA_AVX512 void encipher_avx512(const uint8_t *src, uint8_t *dst, uint64_t blocks,
                                const tea_key &key) {
    run<tea_direction::to_cipher>(src, dst, blocks, key);
}

TEA_AVX512 void decipher_avx512(const uint8_t *src, uint8_t *dst, uint64_t blocks,
                                const tea_key &key) {
    run<tea_direction::to_plain>(src, dst, blocks, key);
}

}  // namespace tea_codec
