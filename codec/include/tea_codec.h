/*
 * tea_codec.h - TEA block cipher and Base64 text form, callable from C.
 *
 * Ownership: every function that returns a pointer returns a new buffer from
 * malloc. The caller owns it and releases it with free(). A null return
 * means failure; nothing else reports an error. Lengths are byte counts.
 *
 * Thread safety: no function keeps state; all are reentrant and may be called
 * from any number of threads at once.
 */
#ifndef TEA_CODEC_H
#define TEA_CODEC_H

#include <stdint.h>

#if defined(_WIN32)
#define TEA_API
#else
#define TEA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Enciphers src[0..len) with TEA, each 8-byte block alone (ECB), words read
 * most significant byte first. The plain text is padded with zero bytes to a
 * multiple of 8.
 *
 * key:      16 bytes, read only.
 * out_len:  receives the cipher length, len rounded up to a multiple of 8.
 * returns:  a malloc'ed buffer of exactly *out_len bytes, owned by the caller;
 *           null when the buffer cannot be allocated (the heap is exhausted,
 *           or the rounded length exceeds SIZE_MAX, as it can on a 32-bit
 *           target), *out_len still holding the rounded length; null with
 *           *out_len = 0 when len + 7 would overflow, key is null, or src is
 *           null while len > 0. Nothing is read from src when the result is
 *           null. Null when out_len is null.
 * empty:    len = 0 (src may be null) gives a non-null buffer with no bytes
 *           to read and *out_len = 0, whatever the C library's malloc(0)
 *           does; release it with free().
 */
TEA_API uint8_t *tea_encrypt(const uint8_t *src, uint64_t len, const uint8_t *key,
                             uint64_t *out_len);

/*
 * Deciphers src[0..len) block by block. The padding zeros are kept.
 *
 * out_len:  receives len on success.
 * returns:  a malloc'ed buffer of exactly len bytes, owned by the caller;
 *           null with *out_len = 0 when len is not a multiple of 8, key is
 *           null, or src is null while len > 0; null with *out_len untouched
 *           when the buffer cannot be allocated (the heap is exhausted, or
 *           len exceeds SIZE_MAX). Nothing is read from src when the result
 *           is null. Null when out_len is null.
 * empty:    len = 0 (src may be null) gives a non-null buffer with no bytes
 *           to read and *out_len = 0, whatever the C library's malloc(0)
 *           does; release it with free().
 */
TEA_API uint8_t *tea_decrypt(const uint8_t *src, uint64_t len, const uint8_t *key,
                             uint64_t *out_len);

/*
 * Writes all 16 bytes of key. Key words 0, 0, 0 select the library's default
 * key; otherwise a, b and c fill bytes 0-3, 4-7 and 8-11 (two's complement,
 * most significant byte first) and bytes 12-15 are zero.
 * Does nothing when key is null.
 */
TEA_API void tea_secret(uint8_t key[16], int32_t a, int32_t b, int32_t c);

/*
 * Encodes data[0..len) as standard Base64 (RFC 4648 alphabet, "=" padding).
 *
 * out_len:  receives the text length, 4 * ceil(len / 3), without the NUL.
 * returns:  a malloc'ed, NUL-terminated text of *out_len + 1 bytes, owned by
 *           the caller; null when the text cannot be allocated (the heap is
 *           exhausted, or *out_len + 1 exceeds SIZE_MAX), *out_len still
 *           holding the text length; null with *out_len = 0 when the text
 *           length would overflow or data is null while len > 0. Nothing is
 *           read from data when the result is null. Null when out_len is null.
 * empty:    len = 0 (data may be null) gives "", a one-byte buffer holding
 *           the NUL, and *out_len = 0.
 */
TEA_API char *base64_encode(const uint8_t *data, uint64_t len, uint64_t *out_len);

/*
 * Decodes a NUL-terminated Base64 text. The decoder is lenient: only the
 * length is checked. Any character outside the alphabet, and "=" anywhere,
 * reads as the value 0; a "=" in each of the last two places drops one byte.
 *
 * out_len:  receives (strlen(text) / 4) * 3 minus the padding count.
 * returns:  a malloc'ed buffer of exactly *out_len bytes, owned by the
 *           caller; null with *out_len untouched when strlen(text) is not a
 *           multiple of 4; null when the allocation fails (*out_len still
 *           holds the decoded length); null with *out_len = 0 when text is
 *           null. Null when out_len is null.
 * empty:    "" gives a non-null buffer with no bytes to read and
 *           *out_len = 0, whatever the C library's malloc(0) does; release
 *           it with free().
 */
TEA_API uint8_t *base64_decode(const char *text, uint64_t *out_len);

#ifdef __cplusplus
}
#endif

#endif
