// The readers of the native methods' texts against the C library
// conversions they stand in for: a 64-bit strtol for encrypt's number (strtoll,
// which is that on every platform, 32-bit ARM included), sscanf("%2x") for
// each pair of encryptForHex.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "payload_text.h"
#include "sscanf_payload.h"

namespace {

uint32_t strtoll_bits(const std::string &text) {
    return static_cast<uint32_t>(static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10)));
}

std::string random_text(std::mt19937 &rng, const std::string &pool, size_t max_len) {
    std::string text(rng() % (max_len + 1), ' ');
    for (auto &ch : text) ch = pool[rng() % pool.size()];
    return text;
}

TEST(NumberText, ReadsLikeStrtol) {
    const char *cases[] = {
        "", "0", "42", " 42", "42xyz", "abc", "-1", "+7", "-", "+", "+-1", "-+1", "\t\n\v\f\r 13",
        "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296", "4294967297",
        "9223372036854775807", "9223372036854775808", "-9223372036854775807",
        "-9223372036854775808", "-9223372036854775809", "99999999999999999999999",
        "-99999999999999999999999", "18446744073709551616", "000000000000000000000000012",
        "0x10", "1e5", "\xc2\xa0" "5", "12 34",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tea_jni::number_bits(text), strtoll_bits(text));
    }
    std::mt19937 rng(31);
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_text(rng, " \t\n+-0123456789999x", 24);
        ASSERT_EQ(tea_jni::number_bits(text.c_str()), strtoll_bits(text)) << '"' << text << '"';
    }
}

void expect_same_payload(const std::string &text) {
    const auto expected = sscanf_payload(text);
    const int64_t expected_len = expected ? static_cast<int64_t>(expected->size()) : -1;
    constexpr uint8_t unwritten = 0xEE;
    std::vector<uint8_t> got(text.size() + 1, unwritten);
    const int64_t got_len = tea_jni::hex_comma_to_bytes(text.c_str(), got.data());
    ASSERT_EQ(got_len, expected_len) << '"' << text << '"';
    // The size the binding allocates: exact for a payload, and room enough
    // for what a rejected text writes before its bad pair.
    const uint64_t size = tea_jni::hex_comma_payload_size(text.c_str());
    if (got_len >= 0) ASSERT_EQ(size, static_cast<uint64_t>(got_len)) << '"' << text << '"';
    ASSERT_LE(size, text.size());
    for (size_t i = size; i < got.size(); ++i) ASSERT_EQ(got[i], unwritten) << '"' << text << "\" byte " << i;
    if (got_len < 0) return;
    got.resize(static_cast<size_t>(got_len));
    ASSERT_EQ(got, *expected) << '"' << text << '"';
}

TEST(HexCommaText, ParsesLikeSscanfOfEachPair) {
    const char *cases[] = {
        "", "0a1b,2c3d", "abc", ",", "0a,", ",,,", ",a,", "0011223344556677", "a", "0A", " 1",
        "\t1", "+f", "-1", "-f", "zz", "-z", "+ ", "1z", "z1", "0a,zz", "ffFF,Ff", "1 ", "  ",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        expect_same_payload(text);
    }
    std::mt19937 rng(32);
    for (int i = 0; i < 100000; ++i) {
        // Mostly hex digits, so that long runs reach the two-digit loop.
        std::string text = random_text(rng, "0123456789abcdefABCDEF0123456789abcdef,", 40);
        if (!text.empty() && rng() % 2 == 0) text[rng() % text.size()] = " +-zG\t"[rng() % 6];
        expect_same_payload(text);
    }
}

}  // namespace
