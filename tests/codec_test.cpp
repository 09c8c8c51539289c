// Tests of the exported C codec: TEA, key assembly and Base64.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "tea_codec.h"
#include "test_support.h"

using namespace test_support;

namespace {

#ifdef TEA_TEST_ZERO_SIZE_NULL
// The tests below run on an allocator whose malloc(0) is null; without it
// they would prove nothing about that case.
TEST(ZeroSizeAllocator, MallocOfZeroBytesIsNull) {
    void *block = std::malloc(0);
    EXPECT_EQ(block, nullptr);
    // Freeing null does nothing, and a non-null block from an allocator of the other kind is still
    // released after the failed expectation.
    std::free(block);
}
#endif

// ---------------------------------------------------------------------------
// TEA

struct tea_vector {
    // Key, plain and cipher are hex digits that from_hex turns into bytes. The source text appears
    // only in the failure trace, to say which published set a row belongs to.
    const char *key, *plain, *cipher, *source;
};

// Standard TEA (32 cycles, delta 0x9E3779B9) with key and block read as
// big-endian 32-bit words, as published by the projects named in the last
// column.
const tea_vector tea_known_answers[] = {
    {"00000000000000000000000000000000", "0000000000000000", "41ea3a0a94baa940",
     "Bouncy Castle TEATest; Crypto++ tea.txt; FFmpeg; Go x/crypto/tea"},
    {"00000000000000000000000000000000", "0102030405060708", "6a2f9cf3fccf3c55",
     "Bouncy Castle TEATest; FFmpeg"},
    {"0123456712345678234567893456789a", "0000000000000000", "34e943b0900f5dcb",
     "Bouncy Castle TEATest"},
    {"0123456712345678234567893456789a", "0102030405060708", "773dc179878a81c0",
     "Bouncy Castle TEATest"},
    {"5c60bff27072d01c4513c5eb8f3a38ab", "80d9c4adcf899635", "2bb0f1b3c023ed11",
     "Crypto++ TestVectors/tea.txt"},
    {"00112233445566778899aabbccddeeff", "0102030405060708", "deb1c0a27e745db3",
     "FFmpeg libavutil/tests/tea.c"},
    {"ffffffffffffffffffffffffffffffff", "ffffffffffffffff", "319bbefb016abdb2",
     "Go x/crypto/tea tests"},
    // TEA's equivalent keys: flipping the top bit of k0 and k1 together gives
    // the same cipher.
    {"80000000000000000000000000000000", "0000000000000000", "9327c49731b08bbe",
     "Ironclad tea.testvec"},
    {"00000000800000000000000000000000", "0000000000000000", "9327c49731b08bbe",
     "Ironclad tea.testvec"},
};

// Wraps tea_encrypt for tests that expect success. The malloc'd result is owned by malloc_ptr,
// copied out and freed on return. A null result records a failure and gives an empty vector, since
// the fatal ASSERT macros cannot be used in a function that returns a value.
bytes encrypt(const bytes &plain, const bytes &key) {
    uint64_t n = 0;
    // An empty vector may hand over a null data pointer here, so empty plain texts rely on a null
    // source being accepted when the length is 0.
    malloc_ptr<uint8_t> out(tea_encrypt(plain.data(), plain.size(), key.data(), &n));
    EXPECT_NE(out, nullptr);
    return out ? bytes(out.get(), out.get() + n) : bytes{};
}

// The counterpart of encrypt, with the same ownership and the same answer to a null result. What
// it returns still carries the zero fill, because the cipher holds no record of the plain length.
bytes decrypt(const bytes &cipher, const bytes &key) {
    uint64_t n = 0;
    malloc_ptr<uint8_t> out(tea_decrypt(cipher.data(), cipher.size(), key.data(), &n));
    EXPECT_NE(out, nullptr);
    return out ? bytes(out.get(), out.get() + n) : bytes{};
}

// Runs each row in both directions. A round trip alone would also pass with a wrong constant or
// byte order used consistently on both sides; the published cipher text rules that out.
TEST(Tea, PublishedKnownAnswers) {
    for (const auto &v : tea_known_answers) {
        SCOPED_TRACE(std::string(v.key) + " / " + v.plain + " (" + v.source + ")");
        const bytes key = from_hex(v.key);
        EXPECT_EQ(encrypt(from_hex(v.plain), key), from_hex(v.cipher));
        EXPECT_EQ(decrypt(from_hex(v.cipher), key), from_hex(v.plain));
    }
}

TEST(Tea, CipherLengthIsPlainLengthRoundedUpToWholeBlocks) {
    const struct {
        uint64_t plain, cipher;
    } cases[] = {{0, 0}, {1, 8}, {4, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}, {1000, 1000}};
    const bytes key = from_hex("0123456712345678234567893456789a");
    // The fixed seed makes the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plain);
        bytes plain(c.plain);
        for (auto &b : plain) b = static_cast<uint8_t>(rng());
        const bytes cipher = encrypt(plain, key);
        ASSERT_EQ(cipher.size(), c.cipher);

        // The fill is zero bytes, and decryption keeps them.
        bytes padded = plain;
        // A plain text of 9 bytes gains 7 zero bytes here to reach 16; one of 8 or 16 gains none.
        padded.resize(c.cipher, 0);
        EXPECT_EQ(decrypt(cipher, key), padded);
        // A text and its zero-padded copy share one cipher text, so a caller who needs the exact
        // plain length must keep it separately.
        EXPECT_EQ(encrypt(padded, key), cipher);
    }
}

// Enciphers the blocks A, B, A in one call and compares each with its own single-block call.
// Chaining or a position counter would make the third block differ from the first. The block forms
// depend on this independence when they work on several blocks at once.
TEST(Tea, EachBlockIsEncipheredAlone) {
    const bytes key = from_hex("00112233445566778899aabbccddeeff");
    const bytes block = from_hex("0102030405060708");
    const bytes other = from_hex("1112131415161718");
    bytes three = block;
    three.insert(three.end(), other.begin(), other.end());
    three.insert(three.end(), block.begin(), block.end());

    const bytes cipher = encrypt(three, key);
    const bytes first = encrypt(block, key);
    const bytes second = encrypt(other, key);
    ASSERT_EQ(cipher.size(), 24u);
    EXPECT_EQ(bytes(cipher.begin(), cipher.begin() + 8), first);
    EXPECT_EQ(bytes(cipher.begin() + 8, cipher.begin() + 16), second);
    EXPECT_EQ(bytes(cipher.begin() + 16, cipher.end()), first);
}

TEST(Tea, DecryptRejectsLengthsThatAreNotWholeBlocks) {
    // The buffer is longer than any length tried below, so even a call that wrongly went on would
    // read only valid memory and fail by its result.
    const bytes cipher(24, 0x5A);
    const bytes key(16, 1);
    for (uint64_t len : {1u, 7u, 9u, 12u, 15u, 23u}) {
        SCOPED_TRACE(len);
        // The length starts at a value the call must replace, so the 0 expected afterwards can
        // only have been written by the call itself.
        uint64_t n = 99;
        EXPECT_EQ(tea_decrypt(cipher.data(), len, key.data(), &n), nullptr);
        EXPECT_EQ(n, 0u);
    }
}

// A null source is valid when the length is 0. The result must still be a non-null block the
// caller frees, even where malloc(0) returns null, because null is how callers recognise a
// failure.
TEST(Tea, EmptyInputGivesAnEmptyResult) {
    const bytes key(16, 1);
    for (auto fn : {tea_encrypt, tea_decrypt}) {
        uint64_t n = 99;
        malloc_ptr<uint8_t> out(fn(nullptr, 0, key.data(), &n));
        EXPECT_NE(out, nullptr) << "an empty result is a buffer, not a failure";
        EXPECT_EQ(n, 0u);
    }
}

// The key is required even when there is nothing to encipher, as the last row shows, while a null
// source is an error only with a non-zero length.
TEST(Tea, MissingPointersGiveNullAndZeroLength) {
    const uint8_t data[8] = {};
    const uint8_t key[16] = {};
    const struct {
        const char *what;
        const uint8_t *src;
        uint64_t len;
        const uint8_t *key;
    } cases[] = {
        {"no source", nullptr, 8, key},
        {"no key", data, 8, nullptr},
        {"no key, empty source", data, 0, nullptr},
    };
    for (auto fn : {tea_encrypt, tea_decrypt}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            uint64_t n = 99;
            EXPECT_EQ(fn(c.src, c.len, c.key, &n), nullptr);
            EXPECT_EQ(n, 0u);
        }
        // With nowhere to store the length, the call must return null rather than write through
        // the pointer.
        EXPECT_EQ(fn(data, 8, key, nullptr), nullptr);
    }
}

TEST(Tea, LengthsWhoseRoundingOverflowsAreRefused) {
    const uint8_t data[8] = {};
    const uint8_t key[16] = {};
    // Rounding adds 7 before cutting to a multiple of 8, and from UINT64_MAX - 6 upwards that sum
    // passes 2^64. The loop tries those seven lengths and stops when the unsigned counter wraps to
    // 0.
    for (uint64_t len = UINT64_MAX - 6; len != 0; ++len) {
        SCOPED_TRACE(len);
        uint64_t n = 99;
        EXPECT_EQ(tea_encrypt(data, len, key, &n), nullptr);
        EXPECT_EQ(n, 0u);
    }
    // The largest length that still rounds is kept as the out length, and
    // the allocation of that much fails before the source is read.
    uint64_t n = 0;
    // This length, 2^64 - 8, is already a multiple of 8, so rounding leaves it unchanged and the
    // refusal comes from the allocation instead.
    EXPECT_EQ(tea_encrypt(data, UINT64_MAX - 7, key, &n), nullptr);
    EXPECT_EQ(n, UINT64_MAX - 7);
}

// ---------------------------------------------------------------------------
// Key assembly

bytes secret(int32_t a, int32_t b, int32_t c) {
    // The non-zero fill exposes any byte tea_secret fails to write, above all in the last word,
    // which the tests expect to be zero.
    bytes key(16, 0xEE);
    tea_secret(key.data(), a, b, c);
    return key;
}

// Each row has at least one non-zero word, because three zeros select the configured key instead.
// Negative values keep their two's complement bits, so -1 becomes ffffffff.
TEST(TeaSecret, KeyWordsFillTheFirstThreeWordsBigEndian) {
    const struct {
        int32_t a, b, c;
        const char *key;
    } cases[] = {
        {0, 0, 7, "00000000000000000000000700000000"},
        {1, 0, 0, "00000001000000000000000000000000"},
        {0, -1, 0, "00000000ffffffff0000000000000000"},
        {-1, -1, -1, "ffffffffffffffffffffffff00000000"},
        {0x01234567, 0x12345678, 0x23456789, "01234567123456782345678900000000"},
        {INT32_MIN, INT32_MAX, 0x100, "800000007fffffff0000010000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(secret(c.a, c.b, c.c), from_hex(c.key));
    }
}

TEST(TeaSecret, ZeroKeyWordsSelectTheConfiguredDefaultKey) {
    std::ifstream file(TEA_TEST_KEY_FILE);
    ASSERT_TRUE(file) << "cannot read the test key file";
    std::string hex;
    for (char ch; file.get(ch);) {
        // White space is dropped so that line breaks in the file do not reach from_hex. The cast
        // is needed because isspace is undefined for negative char values.
        if (!std::isspace(static_cast<unsigned char>(ch))) hex += ch;
    }
    const bytes configured = from_hex(hex);
    ASSERT_EQ(configured.size(), 16u);
    // Compared without printing: the key value stays out of test output.
    EXPECT_TRUE(secret(0, 0, 0) == configured)
        << "key words 0, 0, 0 differ from the configured key";
}

// There is nothing to compare: the test passes if the call returns, since a write through the null
// pointer would crash it.
TEST(TeaSecret, NullKeyAreaIsIgnored) {
    tea_secret(nullptr, 1, 2, 3);
}

// ---------------------------------------------------------------------------
// Base64

struct text_vector {
    const char *plain, *text;
};

// RFC 4648, section 10.
const text_vector rfc4648_vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

// Wraps base64_encode for tests that expect success, and checks that the reported length excludes
// the terminating NUL. Base64 text has no NUL inside, so strlen must agree with it.
std::string encode(const bytes &data) {
    uint64_t n = 99;
    malloc_ptr<char> text(base64_encode(data.data(), data.size(), &n));
    EXPECT_NE(text, nullptr);
    // The expectation above does not stop the function, so this return keeps strlen from reading a
    // null pointer.
    if (!text) return {};
    EXPECT_EQ(std::strlen(text.get()), n) << "out length and NUL disagree";
    return std::string(text.get(), n);
}

TEST(Base64, Rfc4648Vectors) {
    for (const auto &v : rfc4648_vectors) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(encode(to_bytes(v.plain)), v.text);
        uint64_t n = 99;
        malloc_ptr<uint8_t> plain(base64_decode(v.text, &n));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(bytes(plain.get(), plain.get() + n), to_bytes(v.plain));
    }
}

// Zero bytes encode as "A", which makes the endings predictable. For 8 bytes there are three
// groups, the last holding 2 bytes, so the text has 12 characters and ends in "A=".
TEST(Base64, EncodedLengthAndPadding) {
    const struct {
        uint64_t len;
        uint64_t text_len;
        const char *ending;
    } cases[] = {{0, 0, ""},   {1, 4, "=="},  {2, 4, "A="},
                 {3, 4, "AA"}, {8, 12, "A="}, {16, 24, "=="}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.len);
        const std::string text = encode(bytes(c.len, 0));
        ASSERT_EQ(text.size(), c.text_len);
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.ending)), c.ending);
    }
}

TEST(Base64, RoundTripsEveryLengthAndByteValue) {
    std::mt19937 rng(3);
    for (uint64_t len = 0; len < 300; ++len) {
        bytes data(len);
        // Below 256 bytes the data counts up from 0; longer data is random from the fixed seed.
        for (uint64_t i = 0; i < len; ++i) data[i] = static_cast<uint8_t>(len < 256 ? i : rng());
        const std::string text = encode(data);
        uint64_t n = 0;
        malloc_ptr<uint8_t> back(base64_decode(text.c_str(), &n));
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(bytes(back.get(), back.get() + n), data) << "length " << len;
    }
}

TEST(Base64, EncodeRefusesMissingDataAndOverflowingLengths) {
    const uint8_t data[3] = {};
    const struct {
        const char *what;
        const uint8_t *data;
        uint64_t len;
    } cases[] = {
        {"no data", nullptr, 3},
        {"largest length", data, UINT64_MAX},
        {"first length whose text length overflows", data, (UINT64_MAX - 1) / 4 * 3 + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t n = 99;
        EXPECT_EQ(base64_encode(c.data, c.len, &n), nullptr);
        EXPECT_EQ(n, 0u);
    }
    EXPECT_EQ(base64_encode(data, 3, nullptr), nullptr);

    // The last length that still fits: its text length is reported, and the
    // allocation fails before any data is read.
    const uint64_t largest = (UINT64_MAX - 1) / 4 * 3;
    uint64_t n = 0;
    EXPECT_EQ(base64_encode(data, largest, &n), nullptr);
    EXPECT_EQ(n, largest / 3 * 4);
}

// On a 32-bit target a uint64_t length can exceed what size_t, and so malloc,
// takes. Cut to its low 32 bits it would ask for a short buffer and write
// far past it; the result must be null instead, before any byte is read.
// Each call gets a real buffer of 16 bytes, so reading on would crash.
TEST(Lengths, BeyondSizeTGiveNullBeforeAnyRead) {
    if (SIZE_MAX >= UINT64_MAX) GTEST_SKIP() << "size_t holds every uint64_t length on this target";
    // SIZE_MAX is widened before the addition; in a 32-bit size_t the sum would wrap to 0 instead
    // of giving 2^32.
    const uint64_t beyond = uint64_t{SIZE_MAX} + 1;
    const bytes data(16, 0x5A);
    const bytes key(16, 1);
    constexpr uint64_t untouched = 99;

    // With a 32-bit size_t, the first row rounds 2^32 + 1 up to 2^32 + 8, which cut to 32 bits
    // would ask for only 8 bytes. Encryption reports the rounded length before it tries to
    // allocate, while decryption leaves the out length alone when allocation fails, hence the
    // different expected lengths.
    const struct {
        const char *what;
        uint8_t *(*fn)(const uint8_t *, uint64_t, const uint8_t *, uint64_t *);
        uint64_t len, out_len;
    } tea_cases[] = {
        {"encrypt, one byte past size_t", tea_encrypt, beyond + 1, beyond + 8},
        {"encrypt, rounded up past size_t", tea_encrypt, SIZE_MAX, beyond},
        {"encrypt, low bits zero", tea_encrypt, 2 * beyond + 3, 2 * beyond + 8},
        {"decrypt, one block past size_t", tea_decrypt, beyond + 8, untouched},
        {"decrypt, low bits zero", tea_decrypt, beyond, untouched},
    };
    for (const auto &c : tea_cases) {
        SCOPED_TRACE(c.what);
        uint64_t n = untouched;
        EXPECT_EQ(c.fn(data.data(), c.len, key.data(), &n), nullptr);
        EXPECT_EQ(n, c.out_len);
    }

    // In the first row the data length, 3 * 2^30, fits a 32-bit size_t and only the text length of
    // 2^32 does not, so checking the input length alone would miss it.
    const struct {
        const char *what;
        uint64_t len, text_len;
    } encode_cases[] = {
        {"text of SIZE_MAX + 1 characters", beyond / 4 * 3, beyond},
        {"data one byte past size_t", beyond + 1, (beyond + 1 + 2) / 3 * 4},
    };
    for (const auto &c : encode_cases) {
        SCOPED_TRACE(c.what);
        uint64_t n = untouched;
        EXPECT_EQ(base64_encode(data.data(), c.len, &n), nullptr);
        EXPECT_EQ(n, c.text_len);
    }
}

// Only a length that is not a multiple of 4 is refused. The output size comes from the last two
// characters, each "=" there taking one byte off, while the decoding itself reads "=" as 0. So
// "Zm8=Zg==" has 6 - 2 = 4 bytes, and its inner "=" leaves a zero byte in the middle.
TEST(Base64, LenientDecoding) {
    const struct {
        const char *text;
        const char *plain_hex;  // null: decoding fails
    } cases[] = {
        {"", ""},
        {"A", nullptr},
        {"AB", nullptr},
        {"ABC", nullptr},
        {"AAAAA", nullptr},
        {"AAAAAA", nullptr},
        {"AAAAAAA", nullptr},
        {"AA==", "00"},
        {"AAA=", "0000"},
        {"AAAA", "000000"},
        {"AA=A", "0000"},  // "=" second to last counts one pad on its own
        {"Zg=A", "6600"},
        {"A=AA", "000000"},  // "=" elsewhere reads as 0 and does not shorten
        {"====", "00"},
        {"Zm8=Zg==", "666f0066"},
        {"Zm9v*AAA", "666f6f000000"},
        {"*AAA", "000000"},
        {" AAA", "000000"},
        {"\xff\x80-_", "000000"},  // URL-safe letters are not in the alphabet
        {"/+//", "ffefff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t n = 12345;
        malloc_ptr<uint8_t> plain(base64_decode(c.text, &n));
        if (c.plain_hex == nullptr) {
            EXPECT_EQ(plain, nullptr);
            EXPECT_EQ(n, 12345u) << "a refused length leaves the out length alone";
            continue;
        }
        ASSERT_NE(plain, nullptr);
        // The hex text is built from n bytes, so this one comparison checks both the length and
        // the content.
        EXPECT_EQ(to_hex(plain.get(), n), c.plain_hex);
    }
}

// Puts each byte value first in a group of four. The loop starts at 1 because a NUL would end the
// text.
TEST(Base64, EveryByteOutsideTheAlphabetDecodesAsA) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int c = 1; c < 256; ++c) {
        const char text[] = {static_cast<char>(c), '/', '/', '/', '\0'};
        const size_t pos = alphabet.find(static_cast<char>(c));
        const uint32_t value = pos == std::string::npos ? 0 : static_cast<uint32_t>(pos);
        // Each "/" is 63, so the three of them set the low 18 bits and the tested byte supplies
        // the top 6. "B" has value 1 and gives 07 ff ff; a byte outside the alphabet counts as 0
        // and gives 03 ff ff.
        const uint32_t group = value << 18 | 0x3FFFF;
        uint64_t n = 0;
        malloc_ptr<uint8_t> plain(base64_decode(text, &n));
        ASSERT_NE(plain, nullptr);
        ASSERT_EQ(n, 3u);
        const uint8_t expected[3] = {static_cast<uint8_t>(group >> 16),
                                     static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(group)};
        EXPECT_EQ(std::memcmp(plain.get(), expected, 3), 0) << "byte " << c;
    }
}

// A null text sets the out length to 0, unlike a text of refused length, which leaves it as it
// was.
TEST(Base64, DecodeOfNullTextIsNull) {
    uint64_t n = 99;
    EXPECT_EQ(base64_decode(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(base64_decode("AAAA", nullptr), nullptr);
}

}  // namespace
