// The AVX2 form of TEA over runs of blocks. The rest of the library is built
// for the x86-64 baseline; only these functions use AVX2, and the library
// calls them only when the CPU reports it.
#include <immintrin.h>

#include "arch/x86/x86_forms.h"
#include "tea_constants.h"

namespace tea_codec {

namespace {

// Eight blocks in two registers: y words in one, z words in the other. The
// lane order that the shuffles leave is undone by the unpacks on the way out.
struct half_blocks {
    __m256i y, z;
};

TEA_AVX2 inline __m256i swap_word_bytes(__m256i v) {
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                           2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(v, order);
}

TEA_AVX2 inline half_blocks load8(const uint8_t *src) {
    const __m256 a = _mm256_castsi256_ps(
        swap_word_bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src))));
    const __m256 b = _mm256_castsi256_ps(
        swap_word_bytes(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + 32))));
    return {_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)),
            _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD))};
}

TEA_AVX2 inline void store8(half_blocks h, uint8_t *dst) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst),
                        swap_word_bytes(_mm256_unpacklo_epi32(h.y, h.z)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 32),
                        swap_word_bytes(_mm256_unpackhi_epi32(h.y, h.z)));
}

// f(v) = ((v << 4) + ka) ^ (v + sum) ^ ((v >> 5) + kb)
TEA_AVX2 inline __m256i round_mix(__m256i v, __m256i sum, __m256i ka, __m256i kb) {
    const __m256i left = _mm256_add_epi32(_mm256_slli_epi32(v, 4), ka);
    const __m256i right = _mm256_add_epi32(_mm256_srli_epi32(v, 5), kb);
    return _mm256_xor_si256(_mm256_xor_si256(left, right), _mm256_add_epi32(v, sum));
}

struct key_vectors {
    __m256i k0, k1, k2, k3;
};

TEA_AVX2 inline key_vectors broadcast(const tea_key &k) {
    return {_mm256_set1_epi32(static_cast<int>(k.k0)), _mm256_set1_epi32(static_cast<int>(k.k1)),
            _mm256_set1_epi32(static_cast<int>(k.k2)), _mm256_set1_epi32(static_cast<int>(k.k3))};
}

// G groups of eight blocks side by side. Each group is one chain of 64
// dependent half-rounds; two chains still leave the vector units waiting on
// latency, four keep them busy (the readings are in benchmarks/README.md).
// The loops over the groups must be unrolled for the state to stay in
// registers.
template <tea_direction D, int G>
TEA_AVX2 inline void run_groups(const uint8_t *src, uint8_t *dst, const key_vectors &k) {
    half_blocks h[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) h[g] = load8(src + 64 * g);
    const __m256i delta = _mm256_set1_epi32(static_cast<int>(tea_delta));
    if constexpr (D == tea_direction::to_cipher) {
        __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (uint32_t i = 0; i < tea_cycles; ++i) {
            sum = _mm256_add_epi32(sum, delta);
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                h[g].y = _mm256_add_epi32(h[g].y, round_mix(h[g].z, sum, k.k0, k.k1));
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                h[g].z = _mm256_add_epi32(h[g].z, round_mix(h[g].y, sum, k.k2, k.k3));
        }
    } else {
        __m256i sum = _mm256_set1_epi32(static_cast<int>(tea_decrypt_sum));
#pragma GCC unroll 4
        for (uint32_t i = 0; i < tea_cycles; ++i) {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                h[g].z = _mm256_sub_epi32(h[g].z, round_mix(h[g].y, sum, k.k2, k.k3));
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
                h[g].y = _mm256_sub_epi32(h[g].y, round_mix(h[g].z, sum, k.k0, k.k1));
            sum = _mm256_sub_epi32(sum, delta);
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) store8(h[g], dst + 64 * g);
}

template <tea_direction D>
TEA_AVX2 inline void run(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &key) {
    const key_vectors k = broadcast(key);
    for (; blocks >= 32; blocks -= 32, src += 256, dst += 256) run_groups<D, 4>(src, dst, k);
    if (blocks >= 16) {
        run_groups<D, 2>(src, dst, k);
        blocks -= 16, src += 128, dst += 128;
    }
    if (blocks >= 8) {
        run_groups<D, 1>(src, dst, k);
        blocks -= 8, src += 64, dst += 64;
    }
    if constexpr (D == tea_direction::to_cipher) {
        encipher_interleaved(src, dst, blocks, key);
    } else {
        decipher_interleaved(src, dst, blocks, key);
    }
}

}  // namespace

TEA_AVX2 void encipher_avx2(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &key) {
    run<tea_direction::to_cipher>(src, dst, blocks, key);
}

TEA_AVX2 void decipher_avx2(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &key) {
    run<tea_direction::to_plain>(src, dst, blocks, key);
}

}  // namespace tea_codec
