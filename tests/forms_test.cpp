// Every form in the codec's tables against the plain form, on random data of
// many lengths: the TEA block forms, the Base64 encoders and decoders, and
// the entries that pick among them ("chosen"). A form this CPU lacks is
// reported as skipped, never faked.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "form_tables.h"
#include "tea_codec.h"
#include "test_support.h"

using namespace test_support;
using tea_codec::tea_key;

// A form prints as its name in GoogleTest's output, rather than as the raw
// bytes of its row.
namespace tea_codec {
void PrintTo(const block_form &form, std::ostream *os) {
    *os << form.name;
}
void PrintTo(const encode_form &form, std::ostream *os) {
    *os << form.name;
}
void PrintTo(const decode_form &form, std::ostream *os) {
    *os << form.name;
}
}  // namespace tea_codec

namespace {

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

// A table's rows, then the entry that picks among them as one more row.
template <typename Form>
std::vector<Form> rows_and_entry(const tea_codec::form_table<Form> &table, const Form &entry) {
    std::vector<Form> rows(table.begin(), table.end());
    rows.push_back(entry);
    return rows;
}

template <typename Form>
std::string form_name(const testing::TestParamInfo<Form> &info) {
    return info.param.name;
}

// Runs a test only where the CPU has what its form needs.
template <typename Form>
class FormTest : public testing::TestWithParam<Form> {
protected:
    void SetUp() override {
        if (!tea_codec::runs_here(this->GetParam())) {
            GTEST_SKIP() << "this CPU lacks what the form " << this->GetParam().name << " needs";
        }
    }
};

// ---------------------------------------------------------------------------
// TEA

using TeaBlockForm = FormTest<tea_codec::block_form>;

INSTANTIATE_TEST_SUITE_P(, TeaBlockForm,
                         testing::ValuesIn(rows_and_entry(tea_codec::block_forms,
                                                          {"chosen", tea_codec::encipher,
                                                           tea_codec::decipher, 0})),
                         form_name<tea_codec::block_form>);

// Every block count past each group size the forms use (3 scalar lanes; 8,
// 16 and 32 AVX2 lanes; AVX-512 tails of 2, 4 and 8 groups of 16 and steps of
// 128), and a few long runs.
std::vector<uint64_t> block_counts() {
    std::vector<uint64_t> counts;
    for (uint64_t n = 0; n <= 300; ++n) counts.push_back(n);
    for (uint64_t n : {1000u, 4099u}) counts.push_back(n);
    return counts;
}

TEST_P(TeaBlockForm, MatchesThePlainForm) {
    const auto &form = GetParam();
    std::mt19937 rng(11);
    for (uint64_t blocks : block_counts()) {
        SCOPED_TRACE(blocks);
        const tea_key key = random_key(rng);
        const bytes plain = random_bytes(rng, blocks * 8);

        bytes expected(plain.size()), got(plain.size());
        tea_codec::encipher_plain(plain.data(), expected.data(), blocks, key);
        form.encipher(plain.data(), got.data(), blocks, key);
        ASSERT_EQ(got, expected) << "encipher";

        bytes back(plain.size());
        form.decipher(expected.data(), back.data(), blocks, key);
        ASSERT_EQ(back, plain) << "decipher";
        tea_codec::decipher_plain(expected.data(), back.data(), blocks, key);
        ASSERT_EQ(back, plain) << "plain decipher";

        // The exported functions run in place.
        bytes in_place = plain;
        form.encipher(in_place.data(), in_place.data(), blocks, key);
        ASSERT_EQ(in_place, expected) << "encipher in place";
        form.decipher(in_place.data(), in_place.data(), blocks, key);
        ASSERT_EQ(in_place, plain) << "decipher in place";
    }
}

TEST_P(TeaBlockForm, LeavesBytesOutsideItsBlocksAlone) {
    const auto &form = GetParam();
    std::mt19937 rng(12);
    for (uint64_t blocks : {1u, 3u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 65u, 129u, 200u}) {
        SCOPED_TRACE(blocks);
        const bytes plain = random_bytes(rng, blocks * 8);
        bytes out(blocks * 8 + 64, 0xA5);
        form.encipher(plain.data(), out.data(), blocks, random_key(rng));
        EXPECT_EQ(bytes(out.begin() + static_cast<long>(blocks * 8), out.end()), bytes(64, 0xA5));
    }
}

// tea_encrypt pads a short text in a copy, but enciphers a long one straight
// from the source and pads only its last block: both must match the plain
// form over the zero-padded text.
TEST(TeaEncrypt, MatchesThePlainFormOnEveryLength) {
    std::mt19937 rng(13);
    std::vector<uint64_t> lengths;
    for (uint64_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (uint64_t n : {1000u, 1001u, 1007u, 4099u, 65536u + 5}) lengths.push_back(n);
    for (uint64_t len : lengths) {
        SCOPED_TRACE(len);
        const bytes key = random_bytes(rng, 16);
        const tea_key k = tea_codec::key_from_bytes(key.data());
        const bytes plain = random_bytes(rng, len);
        bytes expected = plain;
        expected.resize((len + 7) / 8 * 8, 0);
        tea_codec::encipher_plain(expected.data(), expected.data(), expected.size() / 8, k);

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

// ---------------------------------------------------------------------------
// The choice at load

template <typename Form>
const Form &first_that_runs(const tea_codec::form_table<Form> &table) {
    for (const Form &form : table) {
        if (tea_codec::runs_here(form)) return form;
    }
    ADD_FAILURE() << "no form of the table runs here";
    return *table.begin();
}

TEST(FormChoice, EachFamilyTakesTheFirstFormThisCpuRuns) {
    EXPECT_EQ(&tea_codec::chosen_block_form(), &first_that_runs(tea_codec::block_forms));
    EXPECT_EQ(&tea_codec::chosen_encode_form(), &first_that_runs(tea_codec::encode_forms));
    EXPECT_EQ(&tea_codec::chosen_decode_form(), &first_that_runs(tea_codec::decode_forms));
}

#if defined(__x86_64__)
// The compiler's own check also asks the OS whether it saves the ZMM state.
TEST(FormChoice, FoundFeaturesAgreeWithTheCompilersCpuCheck) {
    __builtin_cpu_init();
    EXPECT_EQ((tea_codec::cpu_features_found() & tea_codec::cpu_x86_avx2) != 0,
              __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ((tea_codec::cpu_features_found() & tea_codec::cpu_x86_avx512_vbmi) != 0,
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"));
}
#endif

// ---------------------------------------------------------------------------
// Base64

using Base64EncodeForm = FormTest<tea_codec::encode_form>;
using Base64DecodeForm = FormTest<tea_codec::decode_form>;

INSTANTIATE_TEST_SUITE_P(, Base64EncodeForm,
                         testing::ValuesIn(rows_and_entry(tea_codec::encode_forms,
                                                          {"chosen", tea_codec::base64_encode_into,
                                                           0})),
                         form_name<tea_codec::encode_form>);
INSTANTIATE_TEST_SUITE_P(, Base64DecodeForm,
                         testing::ValuesIn(rows_and_entry(tea_codec::decode_forms,
                                                          {"chosen", tea_codec::base64_decode_into,
                                                           0})),
                         form_name<tea_codec::decode_form>);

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

TEST_P(Base64EncodeForm, MatchesThePlainForm) {
    const auto &form = GetParam();
    std::mt19937 rng(21);
    for (uint64_t len : data_lengths()) {
        SCOPED_TRACE(len);
        const bytes data = random_bytes(rng, len);
        const uint64_t text_len = (len + 2) / 3 * 4;
        std::string expected(text_len + guard, '#'), got(text_len + guard, '#');
        ASSERT_EQ(tea_codec::base64_encode_plain(data.data(), len, expected.data()), text_len);
        ASSERT_EQ(form.encode(data.data(), len, got.data()), text_len);
        ASSERT_EQ(got, expected);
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
        case 0:
            ch = alphabet[rng() % 64];
            break;
        case 1:
            ch = rng() % 4 == 0 ? '=' : alphabet[rng() % 64];
            break;
        default:
            ch = static_cast<char>(1 + rng() % 255);
            break;
        }
    }
    return text;
}

void expect_decode_matches(const tea_codec::decode_form &form, const std::string &text) {
    const uint64_t size = tea_codec::base64_decoded_size(text.data(), text.size());
    bytes expected(size + guard, 0x5A), got(size + guard, 0x5A);
    ASSERT_EQ(tea_codec::base64_decode_plain(text.data(), text.size(), expected.data()), size);
    ASSERT_EQ(form.decode(text.data(), text.size(), got.data()), size);
    ASSERT_EQ(got, expected);
}

TEST_P(Base64DecodeForm, LenientDecodeMatchesThePlainForm) {
    std::mt19937 rng(22);
    for (int pool = 0; pool < 3; ++pool) {
        SCOPED_TRACE(pool);
        for (uint64_t len : data_lengths()) {
            SCOPED_TRACE(len);
            expect_decode_matches(GetParam(), random_text(rng, len / 4 * 4, pool));
        }
    }
}

TEST_P(Base64DecodeForm, EveryByteValueDecodesLikeThePlainTable) {
    for (int c = 1; c < 256; ++c) {
        SCOPED_TRACE(c);
        // Long enough for a vector form's main loop, with the byte in every lane.
        std::string text(100, static_cast<char>(c));
        expect_decode_matches(GetParam(), text);
        for (size_t i = 0; i < text.size(); i += 2) text[i] = 'z';
        expect_decode_matches(GetParam(), text);
    }
}

}  // namespace
