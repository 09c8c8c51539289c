// The codec's forms for x86-64, built only for that target. The load-time
// choice lists them in the tables of forms with what each needs of the CPU,
// and calls none that this CPU lacks.
#pragma once

#include "forms.h"

// Each form names its instruction set on the function rather than in a
// pragma: GCC and clang both honour the attribute, and the rest of the
// library stays on the x86-64 baseline.
#define TEA_AVX2 __attribute__((target("avx2")))
#define TEA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace tea_codec {

// What this CPU offers, as cpu_x86_* bits, each counted only when the
// operating system also saves the registers it uses.
cpu_feature_set x86_cpu_features();

void encipher_avx2(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_avx2(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
uint64_t base64_encode_avx2(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_avx2(const char *text, uint64_t n, uint8_t *out);
void encipher_avx512(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
void decipher_avx512(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k);
uint64_t base64_encode_avx512(const uint8_t *data, uint64_t len, char *text);
uint64_t base64_decode_avx512(const char *text, uint64_t n, uint8_t *out);

}  // namespace tea_codec
