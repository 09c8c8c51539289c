// The readers of the native methods' input texts, kept apart from the JNI
// frame so that the tests can hold them against the C library's conversions
// and the benchmarks can time them alone.
#pragma once

#include <cstdint>

namespace tea_jni {

// Writes the payload of a NUL-terminated hex-comma text to out: one byte per
// complete pair of each item, 0x2C between items, no padding. out needs room
// for hex_comma_payload_size(text) bytes; strlen(text) bytes always do, since
// every payload byte stands for at least one character. Returns the byte
// count, or -1 when a pair does not convert as glibc's sscanf("%2x") would:
// "0x" and "0X" are the byte 0 on every C library, musl's too, whose sscanf
// matches nothing there.
int64_t hex_comma_to_bytes(const char *text, uint8_t *out);

// The byte count hex_comma_to_bytes gives for the text when every pair
// converts, found without converting anything.
uint64_t hex_comma_payload_size(const char *text);

// The 32 bits of (int)strtoll(text, NULL, 10) in the C locale: leading white
// space, a sign, decimal digits up to the first other character; a value
// beyond the 64-bit range is clamped to it first. That is strtol where long
// has 64 bits, and the same on 32-bit targets.
uint32_t number_bits(const char *text);

}  // namespace tea_jni
