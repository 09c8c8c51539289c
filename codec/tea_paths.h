// The codec's inner entries: block-level TEA and buffer-level Base64, each in
// the plain form and in the faster forms that the library picks from when it
// is loaded. None of these is exported from the library; the JNI binding
// calls them to work in buffers of its own, and the tests link the codec
// objects directly to hold every form against the plain one.
#pragma once

#include <cstdint>

namespace tea_paths {

struct tea_key {
    uint32_t k0, k1, k2, k3;
};

// The 16 key bytes read as four big-endian words.
tea_key key_from_bytes(const uint8_t *key);
// The key that tea_secret writes for these key words, as words.
tea_key key_from_words(int32_t a, int32_t b, int32_t c);

// Enciphers or deciphers `blocks` whole 8-byte blocks from src into dst.
// src and dst may be the same buffer, but must not overlap otherwise.
using block_path = void (*)(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);

void encipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_plain(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void encipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_interleaved(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
// Only on a CPU with AVX2.
void encipher_avx2(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_avx2(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
// Only where avx512_usable() holds.
void encipher_avx512(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_avx512(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);

// Writes the text of data[0..len), 4 * ceil(len / 3) characters, without a
// NUL, and returns its length.
using encode_path = uint64_t (*)(const uint8_t *data, uint64_t len, char *text);
// Reads text[0..n), n a multiple of 4, into exactly
// base64_decoded_size(text, n) bytes and returns that size.
using decode_path = uint64_t (*)(const char *text, uint64_t n, uint8_t *out);

uint64_t base64_encode_plain(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_plain(const char *text, uint64_t n, uint8_t *out);
// Six bytes, eight characters at a time through one 64-bit word: the form
// for tokens and other short texts.
uint64_t base64_encode_short(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_short(const char *text, uint64_t n, uint8_t *out);
// Only on a CPU with AVX2.
uint64_t base64_encode_avx2(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_avx2(const char *text, uint64_t n, uint8_t *out);
// Only where avx512_usable() holds.
uint64_t base64_encode_avx512(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_avx512(const char *text, uint64_t n, uint8_t *out);

// The decoded size of a text of length n, a multiple of 4: only the last two
// characters can shorten it.
inline uint64_t base64_decoded_size(const char *text, uint64_t n) {
    if (n == 0) return 0;
    return n / 4 * 3 - (text[n - 1] == '=') - (text[n - 2] == '=');
}

// The CPU has AVX-512 F, BW, VL and VBMI, and the OS saves their registers.
bool avx512_usable();

// The forms chosen for this CPU when the library was loaded.
struct chosen_paths {
    block_path encipher, decipher;
    encode_path encode;
    decode_path decode;
    const char *name;
};
const chosen_paths &chosen();

void encipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
uint64_t base64_encode_into(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_into(const char *text, uint64_t n, uint8_t *out);

}  // namespace tea_paths
