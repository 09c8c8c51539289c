// Every inner form of the codec against its plain form: the TEA block loops
// (interleaved, AVX2, AVX-512, and the form chosen at load) and the Base64
// loops (short, AVX2, AVX-512 and the chosen one), on random data of many
// lengths. The forms that this CPU lacks are skipped, never faked.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tea_codec.h"
#include "tea_paths.h"
#include "test_support.h"

using namespace test_support;
using tea_paths::tea_key;

namespace {

const bool cpu_has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The compiler's own CPU check, which also asks the OS for the ZMM state:
// the library's avx512_usable() is held against it.
const bool cpu_has_avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}();

bytes random_bytes(std::mt19937 &rng, size_t n) {
    bytes out(n);
    for (auto &b : out) b = static_cast<uint8_t>(rng());
    return out;
}

tea_key random_key(std::mt19937 &rng) {
    tea_key k{};
    for (uint32_t *w : {&k.k0, &k.k1, &k.k2, &k.k3}) *w = static_cast<uint32_t>(rng());
    return k;
}

// Every block count past each group size the forms use (3 scalar lanes; 8,
// 16 and 32 AVX2 lanes; AVX-512 tails of 2, 4 and 8 groups of 16 and steps of
// 128), and a few long runs.
std::vector<uint64_t> block_counts() {
    std::vector<uint64_t> counts;
    for (uint64_t n = 0; n <= 300; ++n) counts.push_back(n);
    for (uint64_t n : {1000u, 4099u}) counts.push_back(n);
    return counts;
}

struct block_form {
    const char *name;
    tea_paths::block_path encipher, decipher;
    bool usable;
};

const block_form block_forms[] = {
    {"interleaved", tea_paths::encipher_interleaved, tea_paths::decipher_interleaved, true},
    {"avx2", tea_paths::encipher_avx2, tea_paths::decipher_avx2, cpu_has_avx2},
    {"avx512", tea_paths::encipher_avx512, tea_paths::decipher_avx512, cpu_has_avx512},
    {"chosen", tea_paths::encipher, tea_paths::decipher, true},
};

TEST(TeaPaths, EveryFormMatchesThePlainLoop) {
    std::mt19937 rng(11);
    for (const auto &form : block_forms) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (uint64_t blocks : block_counts()) {
            SCOPED_TRACE(blocks);
            const tea_key key = random_key(rng);
            const bytes plain = random_bytes(rng, blocks * 8);

            bytes expected(plain.size()), got(plain.size());
            tea_paths::encipher_plain(plain.data(), expected.data(), blocks, key);
            form.encipher(plain.data(), got.data(), blocks, key);
            ASSERT_EQ(got, expected) << "encipher";

            bytes back(plain.size());
            form.decipher(expected.data(), back.data(), blocks, key);
            ASSERT_EQ(back, plain) << "decipher";
            tea_paths::decipher_plain(expected.data(), back.data(), blocks, key);
            ASSERT_EQ(back, plain) << "plain decipher";

            // The exported functions run in place.
            bytes in_place = plain;
            form.encipher(in_place.data(), in_place.data(), blocks, key);
            ASSERT_EQ(in_place, expected) << "encipher in place";
            form.decipher(in_place.data(), in_place.data(), blocks, key);
            ASSERT_EQ(in_place, plain) << "decipher in place";
        }
    }
}

// tea_encrypt pads a short text in a copy, but enciphers a long one straight
// from the source and pads only its last block: both must match the plain
// loop over the zero-padded text.
TEST(TeaPaths, ExportedFunctionsMatchThePlainLoopOnEveryLength) {
    std::mt19937 rng(13);
    std::vector<uint64_t> lengths;
    for (uint64_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (uint64_t n : {1000u, 1001u, 1007u, 4099u, 65536u + 5}) lengths.push_back(n);
    for (uint64_t len : lengths) {
        SCOPED_TRACE(len);
        const bytes key = random_bytes(rng, 16);
        const tea_key k = tea_paths::key_from_bytes(key.data());
        const bytes plain = random_bytes(rng, len);
        bytes expected = plain;
        expected.resize((len + 7) / 8 * 8, 0);
        tea_paths::encipher_plain(expected.data(), expected.data(), expected.size() / 8, k);

        uint64_t n = 0;
        malloc_ptr<uint8_t> cipher(tea_encrypt(plain.data(), len, key.data(), &n));
        ASSERT_TRUE(cipher != nullptr);
        ASSERT_EQ(bytes(cipher.get(), cipher.get() + n), expected);
        malloc_ptr<uint8_t> back(tea_decrypt(cipher.get(), n, key.data(), &n));
        ASSERT_TRUE(back != nullptr);
        bytes padded = plain;
        padded.resize(n, 0);
        ASSERT_EQ(bytes(back.get(), back.get() + n), padded);
    }
}

TEST(TeaPaths, FormsLeaveBytesOutsideTheirBlocksAlone) {
    std::mt19937 rng(12);
    for (const auto &form : block_forms) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (uint64_t blocks : {1u, 3u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 65u, 129u, 200u}) {
            SCOPED_TRACE(blocks);
            const bytes plain = random_bytes(rng, blocks * 8);
            bytes out(blocks * 8 + 64, 0xA5);
            form.encipher(plain.data(), out.data(), blocks, random_key(rng));
            EXPECT_EQ(bytes(out.begin() + static_cast<long>(blocks * 8), out.end()), bytes(64, 0xA5));
        }
    }
}

TEST(TeaPaths, TheLoadTimeChoiceFollowsTheCpu) {
    EXPECT_EQ(tea_paths::avx512_usable(), cpu_has_avx512);
    const auto &chosen = tea_paths::chosen();
    if (cpu_has_avx512) {
        EXPECT_EQ(chosen.encipher, &tea_paths::encipher_avx512);
        EXPECT_EQ(chosen.decipher, &tea_paths::decipher_avx512);
        EXPECT_EQ(chosen.encode, &tea_paths::base64_encode_avx512);
        EXPECT_EQ(chosen.decode, &tea_paths::base64_decode_avx512);
    } else if (cpu_has_avx2) {
        EXPECT_EQ(chosen.encipher, &tea_paths::encipher_avx2);
        EXPECT_EQ(chosen.decode, &tea_paths::base64_decode_avx2);
    } else {
        EXPECT_EQ(chosen.encipher, &tea_paths::encipher_interleaved);
        EXPECT_EQ(chosen.decode, &tea_paths::base64_decode_plain);
    }
}

// ---------------------------------------------------------------------------
// Base64

struct text_form {
    const char *name;
    tea_paths::encode_path encode;
    tea_paths::decode_path decode;
    bool usable;
};

const text_form text_forms[] = {
    {"short", tea_paths::base64_encode_short, tea_paths::base64_decode_short, true},
    {"avx2", tea_paths::base64_encode_avx2, tea_paths::base64_decode_avx2, cpu_has_avx2},
    {"avx512", tea_paths::base64_encode_avx512, tea_paths::base64_decode_avx512, cpu_has_avx512},
    {"chosen", tea_paths::base64_encode_into, tea_paths::base64_decode_into, true},
};

// Past every step of the vector forms (24 and 48 bytes, 32 and 64
// characters) several times, and a few long texts.
std::vector<uint64_t> data_lengths() {
    std::vector<uint64_t> lengths;
    for (uint64_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (uint64_t n : {1023u, 1024u, 1025u, 65536u + 7}) lengths.push_back(n);
    return lengths;
}

// Guard bytes after the exact output size catch a form that writes too far.
constexpr size_t guard = 64;

TEST(Base64Paths, EncodeMatchesThePlainLoop) {
    std::mt19937 rng(21);
    for (const auto &form : text_forms) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (uint64_t len : data_lengths()) {
            SCOPED_TRACE(len);
            const bytes data = random_bytes(rng, len);
            const uint64_t text_len = (len + 2) / 3 * 4;
            std::string expected(text_len + guard, '#'), got(text_len + guard, '#');
            ASSERT_EQ(tea_paths::base64_encode_plain(data.data(), len, expected.data()), text_len);
            ASSERT_EQ(form.encode(data.data(), len, got.data()), text_len);
            ASSERT_EQ(got, expected);
        }
    }
}

// Texts drawn from three pools: the alphabet alone, the alphabet with "="
// scattered everywhere, and every byte but NUL.
std::string random_text(std::mt19937 &rng, size_t n, int pool) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(n, 'A');
    for (auto &ch : text) {
        switch (pool) {
            case 0: ch = alphabet[rng() % 64]; break;
            case 1: ch = rng() % 4 == 0 ? '=' : alphabet[rng() % 64]; break;
            default: ch = static_cast<char>(1 + rng() % 255); break;
        }
    }
    return text;
}

void expect_decode_matches(const text_form &form, const std::string &text) {
    const uint64_t size = tea_paths::base64_decoded_size(text.data(), text.size());
    bytes expected(size + guard, 0x5A), got(size + guard, 0x5A);
    ASSERT_EQ(tea_paths::base64_decode_plain(text.data(), text.size(), expected.data()), size);
    ASSERT_EQ(form.decode(text.data(), text.size(), got.data()), size);
    ASSERT_EQ(got, expected);
}

TEST(Base64Paths, LenientDecodeMatchesThePlainLoop) {
    std::mt19937 rng(22);
    for (const auto &form : text_forms) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (int pool = 0; pool < 3; ++pool) {
            SCOPED_TRACE(pool);
            for (uint64_t len : data_lengths()) {
                SCOPED_TRACE(len);
                expect_decode_matches(form, random_text(rng, len / 4 * 4, pool));
            }
        }
    }
}

TEST(Base64Paths, EveryByteValueDecodesLikeThePlainTable) {
    for (const auto &form : text_forms) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (int c = 1; c < 256; ++c) {
            SCOPED_TRACE(c);
            // Long enough for the vector loop, with the byte in every lane.
            std::string text(100, static_cast<char>(c));
            expect_decode_matches(form, text);
            for (size_t i = 0; i < text.size(); i += 2) text[i] = 'z';
            expect_decode_matches(form, text);
        }
    }
}

}  // namespace
