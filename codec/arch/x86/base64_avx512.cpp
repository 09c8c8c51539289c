// AVX-512 forms of Base64, after the method of Muła and Lemire: with VBMI's
// byte permutes (vpermb, vpermi2b) and its field extraction
// (vpmultishiftqb), 48 bytes become 64 characters and back in a handful of
// instructions. Only these functions use AVX-512; the library calls them
// only when the CPU and the OS both support it.
#include <immintrin.h>

#include <algorithm>
#include <array>

#include "arch/x86/x86_forms.h"

namespace tea_codec {

namespace {

using byte_table = std::array<uint8_t, 64>;

// Encoding: group i of three bytes a b c goes to 32-bit lane i as the bytes
// b a c b, so that its low half reads a:b and its high half b:c, each with
// the first byte on top.
constexpr byte_table make_spread() {
    byte_table t{};
    for (uint8_t i = 0; i < 16; ++i) {
        t[4 * i] = static_cast<uint8_t>(3 * i + 1);
        t[4 * i + 1] = static_cast<uint8_t>(3 * i);
        t[4 * i + 2] = static_cast<uint8_t>(3 * i + 2);
        t[4 * i + 3] = static_cast<uint8_t>(3 * i + 1);
    }
    return t;
}
constexpr byte_table spread = make_spread();

// The bit offsets, within each 64-bit word, of the four 6-bit fields of its
// two lanes in output order: a's top six bits at 10 (of a:b), then 4, then
// 22 and 16 (of b:c); the second lane 32 higher. vpmultishiftqb takes eight
// bits from each offset and vpermb looks at only the low six.
constexpr uint64_t field_offsets = 0x3036242A1016040Aull;

// Decoding: the value of each 7-bit character, 0 for those outside the
// alphabet. Characters from 0x80 up are cleared by a mask instead, since
// vpermi2b looks at only the low seven bits of an index.
constexpr std::array<uint8_t, 128> make_values() {
    std::array<uint8_t, 128> t{};
    for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(base64_alphabet[i])] = i;
    return t;
}
constexpr std::array<uint8_t, 128> values = make_values();

// After the two multiply-adds, lane i holds the 24 bits of group i with its
// first output byte as byte 2: this gathers bytes 2, 1, 0 of every lane into
// the first 48 bytes.
constexpr byte_table make_gather() {
    byte_table t{};
    for (uint8_t j = 0; j < 48; ++j) t[j] = static_cast<uint8_t>(4 * (j / 3) + 2 - j % 3);
    return t;
}
constexpr byte_table gather = make_gather();

// The low n bits set, n up to 64.
inline uint64_t low_bits(uint64_t n) {
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

struct encoder {
    __m512i spread_order, offsets, letters;

    TEA_AVX512 static encoder make() {
        return {_mm512_loadu_si512(spread.data()),
                _mm512_set1_epi64(static_cast<long long>(field_offsets)),
                _mm512_loadu_si512(base64_alphabet)};
    }

    // The first 48 bytes of `in` as 64 characters.
    TEA_AVX512 __m512i operator()(__m512i in) const {
        const __m512i lanes = _mm512_permutexvar_epi8(spread_order, in);
        return _mm512_permutexvar_epi8(_mm512_multishift_epi64_epi8(offsets, lanes), letters);
    }
};

struct decoder {
    __m512i values_low, values_high, gather_order;

    TEA_AVX512 static decoder make() {
        return {_mm512_loadu_si512(values.data()), _mm512_loadu_si512(values.data() + 64),
                _mm512_loadu_si512(gather.data())};
    }

    // 64 characters as 48 bytes, in the first 48 bytes of the result.
    TEA_AVX512 __m512i operator()(__m512i in) const {
        const __mmask64 ascii = ~_mm512_movepi8_mask(in);
        const __m512i v = _mm512_maskz_permutex2var_epi8(ascii, values_low, in, values_high);
        // Four 6-bit values to one 24-bit lane: pairs first, then pairs of pairs.
        const __m512i pairs = _mm512_maddubs_epi16(v, _mm512_set1_epi32(0x01400140));
        const __m512i lanes = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
        return _mm512_permutexvar_epi8(gather_order, lanes);
    }
};

}  // namespace

// Whole steps of 48 bytes, then the remaining whole groups of three through
// masks; the last one or two bytes go to the plain form, which pads them.
TEA_AVX512 uint64_t base64_encode_avx512(const uint8_t *data, uint64_t len, char *text) {
    const encoder encode = encoder::make();
    uint64_t done = 0;
    char *out = text;
    for (; len - done >= 64; done += 48, out += 64) {
        _mm512_storeu_si512(out, encode(_mm512_loadu_si512(data + done)));
    }
    // The loop leaves up to 63 bytes: one more whole step, read through a
    // mask as it may lack the 16 bytes past it, and then a part of one.
    for (uint64_t groups; (groups = std::min<uint64_t>((len - done) / 3, 16)) > 0;
         done += 3 * groups, out += 4 * groups) {
        const __m512i in = _mm512_maskz_loadu_epi8(low_bits(3 * groups), data + done);
        _mm512_mask_storeu_epi8(out, low_bits(4 * groups), encode(in));
    }
    return static_cast<uint64_t>(out - text) + base64_encode_plain(data + done, len - done, out);
}

// The lenient decoder has nothing to reject: a character outside the
// alphabet reads as 0, as in the plain form's table. Whole steps of 64
// characters, then the remaining whole groups of four but the last through
// masks; the last group, which may carry padding, goes to the plain form.
TEA_AVX512 uint64_t base64_decode_avx512(const char *text, uint64_t n, uint8_t *out) {
    const decoder decode = decoder::make();
    const uint64_t body = n == 0 ? 0 : n - 4;
    uint64_t done = 0;
    uint8_t *dst = out;
    for (; body - done >= 64; done += 64, dst += 48) {
        _mm512_mask_storeu_epi8(dst, low_bits(48), decode(_mm512_loadu_si512(text + done)));
    }
    const uint64_t rest = body - done;
    if (rest > 0) {
        const __m512i in = _mm512_maskz_loadu_epi8(low_bits(rest), text + done);
        _mm512_mask_storeu_epi8(dst, low_bits(rest / 4 * 3), decode(in));
        done += rest, dst += rest / 4 * 3;
    }
    return static_cast<uint64_t>(dst - out) + base64_decode_plain(text + done, n - done, dst);
}

}  // namespace tea_codec
