// The hex-comma payload parser of encryptForHex, kept apart from the JNI
// frame so that the benchmarks can time it alone.
#pragma once

#include <cstdint>

namespace tea_jni {

// Writes the payload of a NUL-terminated hex-comma text to out: one byte per
// complete pair of each item, 0x2C between items, no padding. out needs room
// for strlen(text) bytes, since every payload byte stands for at least one
// character. Returns the byte count, or -1 when a pair does not convert as
// sscanf("%2x") would.
int64_t hex_comma_parse(const char *text, uint8_t *out);

}  // namespace tea_jni
