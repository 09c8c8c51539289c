// Small helpers shared by the C++ tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

using bytes = std::vector<uint8_t>;

// A last digit without a partner is dropped: "0a1" gives the single byte 0x0a. A pair that does
// not start with a number makes std::stoul throw.
inline bytes from_hex(const std::string &hex) {
    bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Writes two digits per byte, high half first, so from_hex reverses it.
inline std::string to_hex(const uint8_t *p, uint64_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint64_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 0xF];
    }
    return out;
}

inline bytes to_bytes(const std::string &s) {
    return bytes(s.begin(), s.end());
}

// For buffers that come from malloc, which delete must not free.
struct free_deleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using malloc_ptr = std::unique_ptr<T, free_deleter>;

}  // namespace test_support
