#include "payload_text.h"

#include <array>
#include <cstddef>

namespace tea_jni {

namespace {

constexpr uint8_t not_hex = 0xFF;

constexpr std::array<uint8_t, 256> make_hex_table() {
    std::array<uint8_t, 256> table{};
    for (auto &v : table) v = not_hex;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    return table;
}
constexpr std::array<uint8_t, 256> hex_table = make_hex_table();

bool is_c_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int hex_digit_value(unsigned char c) {
    return hex_table[c] == not_hex ? -1 : hex_table[c];
}

// The byte that sscanf(pair, "%2x", &v) stores for a two-character pair, or
// -1 where that conversion matches nothing: leading white space is skipped,
// a sign is read, and at least one hex digit must follow within the width,
// where "0" counts as one before an "x" (glibc and msvcrt store 0 for "0x";
// musl, matching nothing, would turn the text down on that C library alone).
int hex_pair_value(unsigned char first, unsigned char second) {
    if (is_c_space(first)) return hex_digit_value(second);
    if (first == '+' || first == '-') {
        const int digit = hex_digit_value(second);
        if (digit < 0) return -1;
        return first == '-' ? (256 - digit) & 0xFF : digit;
    }
    const int high = hex_digit_value(first);
    if (high < 0) return -1;
    const int low = hex_digit_value(second);
    return low < 0 ? high : high << 4 | low;
}

}  // namespace

int64_t hex_comma_to_bytes(const char *text, uint8_t *out) {
    uint8_t *const start = out;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    for (;;) {
        // Two hex digits, by far the usual pair, need one lookup each; NUL
        // and "," are not hex digits and so end this loop too.
        for (;;) {
            const uint8_t high = hex_table[p[0]];
            if (high == not_hex) break;
            const uint8_t low = hex_table[p[1]];
            if (low == not_hex) break;
            *out++ = static_cast<uint8_t>(high << 4 | low);
            p += 2;
        }
        if (p[0] != '\0' && p[0] != ',' && p[1] != '\0' && p[1] != ',') {
            const int value = hex_pair_value(p[0], p[1]);
            if (value < 0) return -1;
            *out++ = static_cast<uint8_t>(value);
            p += 2;
            continue;
        }
        if (p[0] != '\0' && p[0] != ',') ++p;  // a last character without a partner
        if (*p == '\0') break;
        *out++ = ',';
        ++p;
    }
    return out - start;
}

uint64_t hex_comma_payload_size(const char *text) {
    uint64_t size = 0;
    uint64_t item_length = 0;
    for (const char *p = text;; ++p) {
        if (*p != ',' && *p != '\0') {
            ++item_length;
            continue;
        }
        size += item_length / 2;
        if (*p == '\0') return size;
        ++size;
        item_length = 0;
    }
}

// Written out rather than calling strtol, which costs as much as the rest of
// a short call's own work; strtol reads white space by the locale, and no
// locale this library meets counts a byte other than these six as white
// space.
uint32_t number_bits(const char *text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (is_c_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The magnitude a 64-bit strtol can return: LONG_MAX, or one more for
    // LONG_MIN. 64 bits on every platform, 32-bit ARM too, so that the same
    // text gives the same token everywhere.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = *p - '0';
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    return static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
}

}  // namespace tea_jni
