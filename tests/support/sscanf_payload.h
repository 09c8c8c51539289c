// The hex-comma payload built the plain way, as the oracle for the binding's
// parser: split at commas, sscanf "%2x" each pair of characters, keep the
// commas as bytes. A pair that sscanf rejects turns the whole text down.
// "0x" and "0X" are the byte 0 on every C library, as glibc's and msvcrt's
// sscanf store it; musl's matches nothing there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A "0x" prefix with no digit after it within the width: the pairs whose
// reading C libraries disagree on.
inline bool hex_prefix_alone(char first, char second) {
    return first == '0' && (second == 'x' || second == 'X');
}

inline std::optional<std::vector<uint8_t>> sscanf_payload(const std::string &text) {
    std::vector<uint8_t> out;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find(',', start), text.size());
        for (size_t p = start; p + 1 < end; p += 2) {
            const char pair[3] = {text[p], text[p + 1], '\0'};
            unsigned value = 0;
            if (!hex_prefix_alone(pair[0], pair[1]) && std::sscanf(pair, "%2x", &value) != 1)
                return std::nullopt;
            out.push_back(static_cast<uint8_t>(value));
        }
        if (end == text.size()) break;
        out.push_back(',');
        start = end + 1;
    }
    return out;
}
