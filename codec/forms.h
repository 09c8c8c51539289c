// The codec's internal layer: block-level TEA and buffer-level Base64, each
// in a plain form and in faster forms that the library picks from when it is
// loaded. None of this is exported from the library; the JNI binding calls it
// to work in buffers of its own. The tables of forms themselves are in
// form_tables.h, for the tests, the fuzzers and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tea_codec {

struct tea_key {
    uint32_t k0, k1, k2, k3;
};

// The 16 key bytes read as four big-endian words.
tea_key key_from_bytes(const uint8_t *key);
// The key of the key words a, b, c: the default key for 0, 0, 0, otherwise
// a, b, c, 0. tea_secret writes the same key as bytes.
tea_key key_from_words(int32_t a, int32_t b, int32_t c);

// What a form needs of the CPU: one bit per instruction set extension that
// some form uses. A form that needs nothing runs on every target.
using cpu_feature_set = uint32_t;
constexpr cpu_feature_set cpu_x86_avx2 = 1u << 0;
// AVX-512 F, BW, VL and VBMI together, as the AVX-512 forms use them.
constexpr cpu_feature_set cpu_x86_avx512_vbmi = 1u << 1;

// Enciphers or deciphers `blocks` whole 8-byte blocks from src into dst.
// src and dst may be the same buffer, but must not overlap otherwise.
using block_fn = void (*)(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
// Writes the text of data[0..len), 4 * ceil(len / 3) characters, without a
// NUL, and returns its length.
using encode_fn = uint64_t (*)(const uint8_t *data, uint64_t len, char *text);
// Reads text[0..n), n a multiple of 4, into exactly
// base64_decoded_size(text, n) bytes and returns that size.
using decode_fn = uint64_t (*)(const char *text, uint64_t n, uint8_t *out);

// One row of a table of forms.
struct block_form {
    const char *name;
    block_fn encipher, decipher;
    cpu_feature_set needs;
};
struct encode_form {
    const char *name;
    encode_fn encode;
    cpu_feature_set needs;
};
struct decode_form {
    const char *name;
    decode_fn decode;
    cpu_feature_set needs;
};

// The portable forms, built for every target. The plain ones are the
// reference that every other form must match byte for byte.
void encipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void encipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
uint64_t base64_encode_plain(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_plain(const char *text, uint64_t n, uint8_t *out);
// Six bytes, eight characters at a time through one 64-bit word: the form
// for tokens and other short texts.
uint64_t base64_encode_short(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_short(const char *text, uint64_t n, uint8_t *out);

// What this CPU offers, asked afresh at each call: the families choose
// their forms at load in no set order, each asking for itself. Nothing on a
// target without forms of its own.
cpu_feature_set cpu_features_found();

// The entries that the exported functions and the binding call: the chosen
// form, or for runs too short to gain from it, the interleaved or short one.
void encipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
uint64_t base64_encode_into(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_into(const char *text, uint64_t n, uint8_t *out);

// The bodies of the exported base64_encode and base64_decode, for callers
// inside the library (its exported main). A call by the exported name goes
// through the dynamic linker, which may bind it to another library's or the
// program's function of that common name.
char *base64_encode_text(const uint8_t *data, uint64_t len, uint64_t *out_len);
uint8_t *base64_decode_bytes(const char *text, uint64_t *out_len);

// A heap buffer of n bytes, or null when the heap is exhausted or n does not
// fit in size_t (a 32-bit target): a length is never cut to its low bits on
// the way to malloc. An empty buffer takes one byte: C lets malloc(0) return
// null, and an empty result must not read as a failure on such a C library.
inline void *allocate(uint64_t n) {
    if (n > SIZE_MAX) return nullptr;
    return std::malloc(n == 0 ? 1 : static_cast<size_t>(n));
}

// The sizes of the token format, for the codec and the binding alike.
constexpr uint64_t tea_block_size = 8;

// len rounded up to whole blocks; len must not exceed UINT64_MAX - 7.
constexpr uint64_t tea_padded_size(uint64_t len) {
    return (len + tea_block_size - 1) & ~(tea_block_size - 1);
}

// The text length of len bytes, 4 * ceil(len / 3), without a NUL; len must
// not exceed (UINT64_MAX / 4) * 3.
constexpr uint64_t base64_encoded_size(uint64_t len) {
    return (len / 3 + (len % 3 != 0)) * 4;
}

// RFC 4648's alphabet, shared by every Base64 form; the 65th byte is the NUL.
inline constexpr char base64_alphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The decoded size of a text of length n, a multiple of 4: only the last two
// characters can shorten it.
inline uint64_t base64_decoded_size(const char *text, uint64_t n) {
    if (n == 0) return 0;
    return n / 4 * 3 - (text[n - 1] == '=') - (text[n - 2] == '=');
}

}  // namespace tea_codec
