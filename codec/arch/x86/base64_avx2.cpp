// The AVX2 forms of the Base64 encoder and decoder. The rest of the library
// is built for the x86-64 baseline; only these functions use AVX2, and the
// library calls them only when the CPU reports it.
#include <immintrin.h>

#include "arch/x86/x86_forms.h"

namespace tea_codec {

// Base64 after Muła and Lemire: 24 bytes become 32 characters per step,
// with the 6-bit fields moved into place by two 16-bit multiplies and turned
// into letters by one table lookup of offsets.
TEA_AVX2 uint64_t base64_encode_avx2(const uint8_t *data, uint64_t len, char *text) {
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    uint64_t done = 0;
    char *out = text;
    // Each step reads 28 bytes (two 16-byte loads 12 apart) and uses 24.
    for (; len - done >= 28; done += 24, out += 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + done));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + done + 12));
        const __m256i in = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
        const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
        const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
        const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
        const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
        const __m256i indices = _mm256_or_si256(t1, t3);
        __m256i slot = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
        slot = _mm256_or_si256(slot, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i letters = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, slot), indices);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), letters);
    }
    return static_cast<uint64_t>(out - text) + base64_encode_plain(data + done, len - done, out);
}

// The lenient decoder has nothing to reject: a byte outside the alphabet
// is found as in a validating decoder (a bit per high nibble, looked up by
// the low nibble) and then simply reads as 0.
TEA_AVX2 uint64_t base64_decode_avx2(const char *text, uint64_t n, uint8_t *out) {
    const __m256i shifts =
        _mm256_setr_epi8(0, 0, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 4, -65,
                         -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto m = [](int v) { return static_cast<char>(v); };
    const __m256i valid_high =
        _mm256_setr_epi8(m(0xA8), m(0xF8), m(0xF8), m(0xF8), m(0xF8), m(0xF8), m(0xF8), m(0xF8),
                         m(0xF8), m(0xF8), m(0xF0), m(0x54), m(0x50), m(0x50), m(0x50), m(0x54),
                         m(0xA8), m(0xF8), m(0xF8), m(0xF8), m(0xF8), m(0xF8), m(0xF8), m(0xF8),
                         m(0xF8), m(0xF8), m(0xF0), m(0x54), m(0x50), m(0x50), m(0x50), m(0x54));
    const __m256i high_bit =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, m(128), 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32,
                         64, m(128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    const __m256i nibble = _mm256_set1_epi8(0x0f);

    // The last group carries the padding and goes to the plain decoder.
    const uint64_t body = n == 0 ? 0 : n - 4;
    uint64_t done = 0;
    uint8_t *dst = out;
    for (; body - done >= 32; done += 32, dst += 24) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
        const __m256i low = _mm256_and_si256(in, nibble);
        const __m256i is_slash = _mm256_cmpeq_epi8(in, _mm256_set1_epi8('/'));
        const __m256i shift = _mm256_add_epi8(_mm256_shuffle_epi8(shifts, high),
                                              _mm256_and_si256(is_slash, _mm256_set1_epi8(-3)));
        const __m256i known = _mm256_and_si256(_mm256_shuffle_epi8(valid_high, low),
                                               _mm256_shuffle_epi8(high_bit, high));
        const __m256i outside = _mm256_cmpeq_epi8(known, _mm256_setzero_si256());
        const __m256i values = _mm256_andnot_si256(outside, _mm256_add_epi8(in, shift));
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, gather), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 16), _mm256_extracti128_si256(bytes, 1));
    }
    return static_cast<uint64_t>(dst - out) + base64_decode_plain(text + done, n - done, dst);
}

}  // namespace tea_codec
