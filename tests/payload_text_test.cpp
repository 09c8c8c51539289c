// The readers of the native methods' texts against the C library
// conversions they stand in for: a 64-bit strtol for encrypt's number (strtoll,
// which is that on every platform, 32-bit ARM included), sscanf("%2x") for
// each pair of encryptForHex.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "payload_text.h"
#include "sscanf_payload.h"
#include "test_support.h"

using test_support::from_hex;

namespace {

uint32_t strtoll_bits(const std::string &text) {
    return static_cast<uint32_t>(
        static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10)));
}

std::string random_text(std::mt19937 &rng, const std::string &pool, size_t max_len) {
    std::string text(rng() % (max_len + 1), ' ');
    for (auto &ch : text) ch = pool[rng() % pool.size()];
    return text;
}

TEST(NumberText, ReadsLikeStrtol) {
    const char *cases[] = {
        "",
        "0",
        "42",
        " 42",
        "42xyz",
        "abc",
        "-1",
        "+7",
        "-",
        "+",
        "+-1",
        "-+1",
        "\t\n\v\f\r 13",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967296",
        "4294967297",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775807",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
        "-99999999999999999999999",
        "18446744073709551616",
        "000000000000000000000000012",
        "0x10",
        "1e5",
        "\xc2\xa0"
        "5",
        "12 34",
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

TEST(NumberText, GivesTheLow32BitsOfTheValue) {
    const struct {
        const char *text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {" \t\n\v\f\r42", 42},
        {"+42", 42},
        {"-42", -42},
        {"42xyz", 42},
        {"4 2", 4},
        {"1e5", 1},
        {"0x10", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"-0", 0},
        {"-1", -1},
        {"1\xC0\x80"
         "2",
         1},              // a Java NUL character in modified UTF-8 ends the digits
        {"\xD9\xA3", 0},  // ARABIC-INDIC DIGIT THREE is no C digit
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MIN},
        {"-2147483649", 2147483647},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967338", 42},
        {"9223372036854775807", -1},
        {"9223372036854775808", -1},
        {"99999999999999999999", -1},
        {"-9223372036854775808", 0},
        {"-99999999999999999999", 0},
        {"00000000000000000000000000042", 42},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // A 64-bit long on every platform, so that 32-bit ARM makes the same tokens.
        const int strtoll_value = static_cast<int>(std::strtoll(c.text, nullptr, 10));
        ASSERT_EQ(strtoll_value, c.value) << "the table disagrees with this C library";
        EXPECT_EQ(tea_jni::number_bits(c.text), static_cast<uint32_t>(c.value));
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
    for (size_t i = size; i < got.size(); ++i)
        ASSERT_EQ(got[i], unwritten) << '"' << text << "\" byte " << i;
    if (got_len < 0) return;
    got.resize(static_cast<size_t>(got_len));
    ASSERT_EQ(got, *expected) << '"' << text << '"';
}

TEST(HexCommaText, ParsesLikeSscanfOfEachPair) {
    const char *cases[] = {
        "",   "0a1b,2c3d", "abc", ",",   "0a,",   ",,,",     ",a,", "0011223344556677",
        "a",  "0A",        " 1",  "\t1", "+f",    "-1",      "-f",  "zz",
        "-z", "+ ",        "1z",  "z1",  "0a,zz", "ffFF,Ff", "1 ",  "  ",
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

// The payload before the binding pads it to whole blocks.
TEST(HexCommaText, BuildsThePayloadOfEachForm) {
    const struct {
        const char *text;
        const char *payload;  // hex; "null" for a rejected text
    } cases[] = {
        {"0a1b,2c3d", "0a1b2c2c3d"},
        {"0A1B,2C3D", "0a1b2c2c3d"},
        {"abc", "ab"},
        {"0az", "0a"},
        {",", "2c"},
        {",,", "2c2c"},
        {"0a,", "0a2c"},
        {",0a", "2c0a"},
        {"a,b", "2c"},
        {"0a,z", "0a2c"},
        {"0011223344556677", "0011223344556677"},
        {"00112233445566778899", "00112233445566778899"},
        {"0011223344556677,", "00112233445566772c"},
        {" 1", "01"},
        {"+f", "0f"},
        {"-1", "ff"},
        {"-f", "f1"},
        {"1z", "01"},
        {"0x", "00"},
        {"\t1\n2", "0102"},
        {"", ""},
        {"a", ""},
        {"zz", "null"},
        {"-z", "null"},
        {"g1", "null"},
        {"  ", "null"},
        {" +", "null"},
        {"0a,zz", "null"},
        {"0a1bzz", "null"},
        {"zz,0a", "null"},
        {"\xC3\xA9", "null"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        expect_same_payload(c.text);
        std::vector<uint8_t> got(std::strlen(c.text) + 1);
        const int64_t got_len = tea_jni::hex_comma_to_bytes(c.text, got.data());
        if (std::string(c.payload) == "null") {
            EXPECT_EQ(got_len, -1);
            continue;
        }
        ASSERT_GE(got_len, 0);
        got.resize(static_cast<size_t>(got_len));
        EXPECT_EQ(got, from_hex(c.payload));
    }
}

// Every two-byte pair that a Java string can hand over (no NUL), except those
// with the item separator: the byte stored is what sscanf's "%2x" stores, and
// a pair that it rejects rejects the whole payload; "0x" and "0X" are 0 on
// every C library, musl's included.
TEST(HexCommaText, EveryPairConvertsAsSscanfDoes) {
    int accepted = 0;
    for (int first = 1; first < 256; ++first) {
        if (first == ',') continue;
        for (int second = 1; second < 256; ++second) {
            if (second == ',') continue;
            const char pair[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
            unsigned value = 0;
            const bool converts =
                hex_prefix_alone(pair[0], pair[1]) || std::sscanf(pair, "%2x", &value) == 1;
            uint8_t out[2] = {};
            const int64_t len = tea_jni::hex_comma_to_bytes(pair, out);
            if (!converts) {
                ASSERT_EQ(len, -1) << "pair " << first << ", " << second;
                continue;
            }
            ++accepted;
            ASSERT_EQ(len, 1) << "pair " << first << ", " << second;
            ASSERT_EQ(out[0], static_cast<uint8_t>(value)) << "pair " << first << ", " << second;
        }
    }
    // Guards against a C library whose sscanf rejects everything, which
    // would let a parser that rejects everything pass.
    EXPECT_GT(accepted, 22 * 22);
}

}  // namespace
