// Tests of the native methods through a JNIEnv without a virtual machine:
// the JNI protocol on every path, heap exhaustion at each allocation, and
// what each method computes. The readers of the input texts run their full
// tables in payload_text_test; a few rows here show that the methods use
// them and pad, refuse and encipher their payloads.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#include "alloc_failure.h"
#include "com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h"
#include "fake_jni_env.h"
#include "tea_codec.h"
#include "test_support.h"

using namespace test_support;

namespace {

enum class method { encrypt, decrypt, encrypt_for_hex };

const char *name_of(method m) {
    switch (m) {
    case method::encrypt:
        return "encrypt";
    case method::decrypt:
        return "decrypt";
    case method::encrypt_for_hex:
        return "encryptForHex";
    }
    return "?";
}

// Calls a native method as the virtual machine would for a static method:
// with the class as second argument, which the binding never looks at.
jobject call(fake_jni::environment &jvm, method m, jstring text, jint a = 1, jint b = 2,
             jint c = 3) {
    switch (m) {
    case method::encrypt:
        return Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(
            jvm.env(), nullptr, text, a, b, c);
    case method::decrypt:
        return Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(
            jvm.env(), nullptr, text, a, b, c);
    case method::encrypt_for_hex:
        return Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(
            jvm.env(), nullptr, text, a, b, c);
    }
    return nullptr;
}

// The token of a plain text under the key words 1, 2, 3, made with the codec.
std::string token_of(const bytes &plain) {
    uint8_t key[16];
    tea_secret(key, 1, 2, 3);
    uint64_t cipher_len = 0, text_len = 0;
    malloc_ptr<uint8_t> cipher(tea_encrypt(plain.data(), plain.size(), key, &cipher_len));
    malloc_ptr<char> text(base64_encode(cipher.get(), cipher_len, &text_len));
    return std::string(text.get(), text_len);
}

// The binding works on payloads and tokens of up to this many bytes in
// buffers on the stack (stack_bytes in jni/algorithmHttpIotEndDecMervon.cpp)
// and on the heap past it. The tables below hold rows on both sides of that
// line, so that a lowered line, or a buffer too short for it, shows.
constexpr size_t stack_limit = 256;

// n bytes that all differ from their neighbours, so that a byte lost,
// doubled or moved changes the result.
bytes distinct_bytes(size_t n) {
    bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
    return out;
}

std::string hex_of(const bytes &b) {
    return to_hex(b.data(), b.size());
}

// An input that each method turns into a result.
struct good_input {
    method m;
    std::string text;
};

// Names a row in a failure report.
std::string describe(const good_input &in) {
    return std::string(name_of(in.m)) + " of a text of " + std::to_string(in.text.size()) +
           " characters";
}

// The short inputs, and the longest that fit the stack buffers.
std::vector<good_input> good_inputs() {
    return {{method::encrypt, "42"},
            {method::decrypt, token_of(from_hex("0000002a00000000"))},
            {method::encrypt_for_hex, "0a1b,2c3d"},
            // A number payload is one block, however long its text.
            {method::encrypt, std::string(stack_limit, '0') + "42"},
            {method::decrypt, token_of(distinct_bytes(stack_limit - 8))},
            {method::decrypt, token_of(distinct_bytes(stack_limit))},
            {method::encrypt_for_hex, hex_of(distinct_bytes(stack_limit / 2))},
            // Commas are a payload byte per character: the longest payloads.
            {method::encrypt_for_hex, std::string(stack_limit - 1, ',')},
            {method::encrypt_for_hex, std::string(stack_limit, ',')}};
}

// Inputs whose payloads are too long for the binding's stack buffers, so
// that it works on the heap. A number payload is always one block: encrypt
// has no such input.
std::vector<good_input> heap_inputs() {
    std::string hex;
    for (int i = 0; i < 300; ++i) hex += "0a";
    return {{method::decrypt, token_of(bytes(400, 0x5A))},
            {method::encrypt_for_hex, hex},
            {method::decrypt, token_of(distinct_bytes(stack_limit + 8))},
            {method::encrypt_for_hex, std::string(stack_limit + 1, ',')}};
}

const method all_methods[] = {method::encrypt, method::decrypt, method::encrypt_for_hex};

// ---------------------------------------------------------------------------
// The fake environment itself: the tests below rely on it to stop a binding
// that strays from the six functions or breaks the protocol.

TEST(FakeJniEnvDeathTest, StopsOnMisuse) {
    fake_jni::environment jvm;
    const jstring s = jvm.string("42");
    EXPECT_DEATH(jvm.env()->ExceptionClear(), "the binding called the JNI function in slot");
    EXPECT_DEATH(jvm.env()->GetStringChars(s, nullptr),
                 "the binding called the JNI function in slot");
    EXPECT_DEATH(jvm.env()->GetStringUTFChars(s, nullptr);
                 jvm.env()->ReleaseStringUTFChars(s, "42"), "does not have out");
    EXPECT_DEATH(
        {
            const char *chars = jvm.env()->GetStringUTFChars(s, nullptr);
            jvm.env()->ReleaseStringUTFChars(s, chars);
            jvm.env()->ReleaseStringUTFChars(s, chars);
        },
        "does not have out");
    jvm.fail_new_byte_array = true;
    EXPECT_DEATH(
        {
            jvm.env()->NewByteArray(8);
            jvm.env()->NewStringUTF("x");
        },
        "exception pending");
}

// ---------------------------------------------------------------------------
// The JNI protocol

TEST(JniProtocol, NullStringReturnsNullWithoutAnyJniCall) {
    for (method m : all_methods) {
        SCOPED_TRACE(name_of(m));
        fake_jni::environment jvm;
        EXPECT_EQ(call(jvm, m, nullptr), nullptr);
        EXPECT_EQ(jvm.calls(), 0);
    }
}

TEST(JniProtocol, FailedGetStringUtfCharsReturnsNullAndLeavesTheErrorPending) {
    for (const auto &in : good_inputs()) {
        SCOPED_TRACE(describe(in));
        fake_jni::environment jvm;
        const jstring text = jvm.string(in.text);
        jvm.fail_get_string_utf_chars = true;
        alloc_failure::session heap;
        EXPECT_EQ(call(jvm, in.m, text), nullptr);
        EXPECT_EQ(jvm.calls(), 1);
        EXPECT_EQ(jvm.releases(text), 0);
        EXPECT_TRUE(jvm.exception_pending());
        EXPECT_EQ(heap.result().live_blocks, 0u);
    }
}

TEST(JniProtocol, FailedResultObjectReturnsNullAfterOneRelease) {
    for (const auto &in : good_inputs()) {
        SCOPED_TRACE(describe(in));
        fake_jni::environment jvm;
        const jstring text = jvm.string(in.text);
        jvm.fail_new_string_utf = true;
        jvm.fail_new_byte_array = true;
        alloc_failure::session heap;
        EXPECT_EQ(call(jvm, in.m, text), nullptr);
        EXPECT_EQ(jvm.gets(text), 1);
        EXPECT_EQ(jvm.releases(text), 1);
        EXPECT_TRUE(jvm.exception_pending());
        EXPECT_TRUE(jvm.set_byte_array_region_bytes().empty());
        EXPECT_EQ(heap.result().live_blocks, 0u);
    }
}

// Tokens and payloads up to the stack limit are worked on in buffers on the
// stack: with no heap at all, they still get their answer.
TEST(JniProtocol, ShortInputsMakeNoHeapAllocation) {
    for (const auto &in : good_inputs()) {
        SCOPED_TRACE(describe(in));
        fake_jni::environment jvm;
        const jstring text = jvm.string(in.text);
        alloc_failure::session heap(0);
        EXPECT_NE(call(jvm, in.m, text), nullptr);
        EXPECT_EQ(heap.result().attempts, 0);
    }
}

TEST(JniProtocol, EachHeapAllocationFailingInTurnGivesNullAndLeavesNothingBehind) {
    for (const auto &in : heap_inputs()) {
        SCOPED_TRACE(describe(in));
        fake_jni::environment jvm;
        const jstring text = jvm.string(in.text);
        jobject result = nullptr;
        const long allocations = alloc_failure::for_each_failure(
            [&] { result = call(jvm, in.m, text); },
            [&](long fail_at, const alloc_failure::outcome &o) {
                SCOPED_TRACE("allocation failing: " + std::to_string(fail_at));
                EXPECT_EQ(o.failed, fail_at != alloc_failure::never);
                EXPECT_EQ(result == nullptr, o.failed);
                EXPECT_EQ(o.live_blocks, 0u);
                EXPECT_EQ(jvm.gets(text), jvm.releases(text));
                EXPECT_EQ(jvm.chars_outstanding(), 0);
                EXPECT_FALSE(jvm.exception_pending());
            });
        EXPECT_GT(allocations, 0) << "the heap-failure injector saw no allocation";
        EXPECT_EQ(jvm.gets(text), allocations + 1);
    }
}

// A virtual machine that hands over only the start of a long text (JDK 17
// past 2^31 - 2 bytes, played here on short texts) must not get a token or
// the plain text of that start: each row's start alone is good input.
TEST(JniProtocol, TruncatedCharactersGiveNullBeforeAnyAllocation) {
    const struct {
        method m;
        std::string text;
        std::size_t cut_at;  // bytes the virtual machine hands out at most
    } cases[] = {
        {method::encrypt, "4242", 2},
        {method::encrypt, "42\xc3\xa9", 3},      // cut back to the start of the é
        {method::encrypt, "42\xed\xa0\x80", 4},  // an unpaired surrogate, three bytes
        {method::encrypt, "42\xc0\x80", 2},      // U+0000, two bytes
        {method::encrypt,
         "42" + std::string(40, 'x') + "\xc3\xa9\xed\xa0\x80\xc0\x80" + std::string(40, 'y'), 45},
        {method::decrypt, token_of(bytes(16, 0x5A)), 12},
        {method::encrypt_for_hex, "0a1b,2c3d", 4},
        {method::encrypt_for_hex, std::string(600, 'a'), 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(name_of(c.m)) + "(\"" + c.text.substr(0, 40) + "\") cut at " +
                     std::to_string(c.cut_at));
        fake_jni::environment jvm;
        const jstring whole = jvm.string(c.text);
        ASSERT_NE(call(jvm, c.m, whole), nullptr) << "the whole text must be good input";
        jvm.truncate_utf_chars_at = c.cut_at;
        const jstring text = jvm.string(c.text);
        alloc_failure::session heap;
        EXPECT_EQ(call(jvm, c.m, text), nullptr);
        EXPECT_EQ(heap.result().attempts, 0);
        EXPECT_EQ(jvm.gets(text), 1);
        EXPECT_EQ(jvm.releases(text), 1);
        EXPECT_EQ(jvm.new_string_utf_texts().size(), c.m == method::decrypt ? 0u : 1u)
            << "only the whole text's";
        EXPECT_EQ(jvm.set_byte_array_region_bytes().size(), c.m == method::decrypt ? 1u : 0u);
        EXPECT_FALSE(jvm.exception_pending());
    }
}

TEST(JniProtocol, CharactersAreReleasedOnceForGoodAndBadInput) {
    const struct {
        method m;
        const char *text;
    } cases[] = {
        {method::encrypt, ""},
        {method::encrypt, "abc"},
        {method::encrypt, "42"},
        {method::decrypt, ""},
        {method::decrypt, "abc"},
        {method::decrypt, "AAAAAAAAAAAAAAAA"},
        {method::decrypt, "AAAAAAAAAAA="},
        {method::encrypt_for_hex, ""},
        {method::encrypt_for_hex, "a"},
        {method::encrypt_for_hex, "zz"},
        {method::encrypt_for_hex, "0a,zz"},
        {method::encrypt_for_hex, "0a1b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(name_of(c.m)) + "(\"" + c.text + "\")");
        fake_jni::environment jvm;
        const jstring text = jvm.string(c.text);
        alloc_failure::session heap;
        call(jvm, c.m, text);
        EXPECT_EQ(jvm.gets(text), 1);
        EXPECT_EQ(jvm.releases(text), 1);
        EXPECT_FALSE(jvm.exception_pending());
        EXPECT_EQ(heap.result().live_blocks, 0u);
    }
}

// ---------------------------------------------------------------------------
// What the methods compute

// The plain text behind a token under the key words 1, 2, 3, read with the
// codec; empty when the token does not decode to whole blocks.
bytes plain_of(const std::string &token) {
    uint8_t key[16];
    tea_secret(key, 1, 2, 3);
    uint64_t cipher_len = 0, plain_len = 0;
    malloc_ptr<uint8_t> cipher(base64_decode(token.c_str(), &cipher_len));
    if (!cipher) return {};
    malloc_ptr<uint8_t> plain(tea_decrypt(cipher.get(), cipher_len, key, &plain_len));
    return plain ? bytes(plain.get(), plain.get() + plain_len) : bytes{};
}

// Runs a method that returns a string; "null" stands for a null result.
std::string token_from(method m, const std::string &text) {
    fake_jni::environment jvm;
    const jobject result = call(jvm, m, jvm.string(text));
    return result == nullptr ? "null" : jvm.text(static_cast<jstring>(result));
}

TEST(Encrypt, ReadsTheNumberAsTheCLibraryDoes) {
    const struct {
        const char *text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"abc", 0},
        {"-1", -1},
        {"1\xC0\x80"
         "2",
         1},  // a Java NUL character in modified UTF-8 ends the digits
        {"2147483648", INT32_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // A 64-bit long on every platform, so that 32-bit ARM makes the same tokens.
        const int strtoll_value = static_cast<int>(std::strtoll(c.text, nullptr, 10));
        ASSERT_EQ(strtoll_value, c.value) << "the table disagrees with this C library";
        const std::string token = token_from(method::encrypt, c.text);
        ASSERT_EQ(token.size(), 12u) << token;
        EXPECT_EQ(token.back(), '=');
        const auto v = static_cast<uint32_t>(c.value);
        EXPECT_EQ(plain_of(token), (bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                                          uint8_t(v), 0, 0, 0, 0}));
    }
}

TEST(EncryptForHex, BuildsThePayloadOfEachHexCommaForm) {
    const auto commas = [](size_t n) {
        std::string hex;
        for (size_t i = 0; i < n; ++i) hex += "2c";
        return hex;
    };
    const struct {
        std::string text;
        std::string payload;  // hex; "null" for a rejected text
    } cases[] = {
        {"0a1b,2c3d", "0a1b2c2c3d000000"},
        {"0011223344556677", "0011223344556677"},
        {"00112233445566778899", "00112233445566778899000000000000"},
        {"", "null"},
        {"a", "null"},
        {"zz", "null"},
        {"\xC3\xA9", "null"},
        // Up to the stack limit and past it.
        {hex_of(distinct_bytes(stack_limit / 2)), hex_of(distinct_bytes(stack_limit / 2))},
        {std::string(stack_limit - 1, ','), commas(stack_limit - 1) + "00"},
        {std::string(stack_limit, ','), commas(stack_limit)},
        {std::string(stack_limit + 1, ','), commas(stack_limit + 1) + "00000000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const std::string token = token_from(method::encrypt_for_hex, c.text);
        if (c.payload == "null") {
            EXPECT_EQ(token, "null");
            continue;
        }
        ASSERT_NE(token, "null");
        EXPECT_EQ(token, token_of(from_hex(c.payload)));
    }
}

TEST(EncryptForHex, LongPayloadsKeepEveryByteInOrder) {
    std::string text;
    bytes payload;
    for (int item = 0; item < 300; ++item) {
        if (item > 0) {
            text += ',';
            payload.push_back(',');
        }
        for (int i = 0; i <= item % 5; ++i) {
            const auto b = static_cast<uint8_t>(item * 7 + i);
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", b);
            text += pair;
            payload.push_back(b);
        }
    }
    payload.resize((payload.size() + 7) / 8 * 8);
    EXPECT_EQ(plain_of(token_from(method::encrypt_for_hex, text)), payload);
}

// Windows has no memfd to map one block over and over: the texts of
// gigabytes and the limit they probe are checked by the Linux builds.
#ifndef _WIN32
// A NUL-terminated text of `length` characters repeating a short pattern,
// for texts of gigabytes: one 16 MiB block of the pattern is mapped over and
// over, so the text costs little real memory.
class repeated_text {
public:
    repeated_text(const std::string &pattern, uint64_t length) {
        constexpr size_t block = size_t{16} << 20;
        const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_ = (length + 1 + page - 1) / page * page;
        void *area =
            mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED) throw std::runtime_error("no address range for a repeated text");
        text_ = static_cast<char *>(area);
        const int fd = memfd_create("repeated-text", 0);
        std::string filler;
        while (filler.size() < block) filler += pattern;
        filler.resize(block);
        bool mapped = fd >= 0 && write(fd, filler.data(), block) == static_cast<ssize_t>(block);
        for (size_t offset = 0; mapped && offset < size_; offset += block) {
            mapped = mmap(text_ + offset, std::min(block, size_ - offset), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
        }
        if (fd >= 0) close(fd);
        if (!mapped) {
            munmap(text_, size_);
            throw std::runtime_error("cannot map a repeated text");
        }
        text_[length] = '\0';  // a private copy of that one page
    }
    ~repeated_text() { munmap(text_, size_); }
    repeated_text(const repeated_text &) = delete;
    repeated_text &operator=(const repeated_text &) = delete;

    const char *c_str() const { return text_; }

private:
    char *text_;
    size_t size_;
};

// A token of more than 2^31 - 1 characters cannot become a Java string: such
// payloads are turned down before any heap allocation. The first allocation
// is made to fail, so that a binding that goes on to allocate gigabytes
// costs nothing and shows as an allocation attempted.
TEST(EncryptForHex, PayloadsWhoseTokenWouldPassTheJavaStringLimitAreRefusedBeforeAnyAllocation) {
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "reading gigabytes of text takes minutes under valgrind";
    // Nor can a 32-bit process map the texts, or a 32-bit JVM hand over one.
    if (sizeof(void *) < 8)
        GTEST_SKIP() << "no room for texts of gigabytes in a 32-bit address space";
    // 1,610,612,728 payload bytes give a token of 2,147,483,640 characters;
    // the next block gives 2,147,483,648.
    constexpr uint64_t largest_payload = 1610612728;
    const repeated_text commas(",", largest_payload + 1);
    // Pairs give a byte for two characters: the payload decides, not the
    // length of the text.
    const repeated_text pairs("0a", largest_payload + 8);
    const struct {
        const char *what;
        const char *text;
        uint64_t length;  // ASCII: one UTF-16 unit a byte
        bool allocates;
    } cases[] = {
        {"one comma more than the largest payload", commas.c_str(), largest_payload + 1, false},
        {"the largest payload of commas", commas.c_str() + 1, largest_payload, true},
        {"pairs, longer than the largest payload", pairs.c_str(), largest_payload + 8, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake_jni::environment jvm;
        const jstring s = jvm.borrowed_string(c.text, c.length);
        alloc_failure::session heap(0);
        EXPECT_EQ(call(jvm, method::encrypt_for_hex, s), nullptr);
        EXPECT_EQ(heap.result().failed, c.allocates);
        EXPECT_EQ(jvm.gets(s), 1);
        EXPECT_EQ(jvm.releases(s), 1);
        EXPECT_FALSE(jvm.exception_pending());
    }
}

#endif

TEST(EncryptForHex, HeapAllocationsDoNotGrowWithTheNumberOfItems) {
    const auto allocations_for = [](const std::string &text) {
        fake_jni::environment jvm;
        const jstring s = jvm.string(text);
        alloc_failure::session heap;
        EXPECT_NE(call(jvm, method::encrypt_for_hex, s), nullptr);
        return heap.result().attempts;
    };
    // Both texts are too long for the stack buffers; one has 5001 items, the
    // other one item of the same length.
    std::string many = "0a";
    for (int i = 0; i < 5000; ++i) many += ",0a1b";
    const std::string one(many.size(), 'a');
    EXPECT_GT(allocations_for(one), 0);
    EXPECT_EQ(allocations_for(many), allocations_for(one));
}

TEST(Decrypt, ReturnsTheWholePaddedPlainTextOrNull) {
    const struct {
        std::string token;
        std::string plain;  // hex; "null" for a rejected token
    } cases[] = {
        {token_of(from_hex("0000002a")), "0000002a00000000"},
        {token_of(from_hex("ffffffff")), "ffffffff00000000"},
        {token_of(from_hex("00112233445566778899")), "00112233445566778899000000000000"},
        {"", "null"},
        {"abc", "null"},
        {"AAAAA", "null"},
        {"AAAAAAAAAAAAAAAA", "null"},  // 12 bytes: not whole blocks
        {"AAAA", "null"},
        {"====", "null"},
        // A token and one character more: refused for its length alone, as
        // the size it would decode to is one whole block.
        {token_of(from_hex("0000002a")) + "A", "null"},
        // Up to the stack limit and past it.
        {token_of(distinct_bytes(stack_limit - 8)), hex_of(distinct_bytes(stack_limit - 8))},
        {token_of(distinct_bytes(stack_limit)), hex_of(distinct_bytes(stack_limit))},
        {token_of(distinct_bytes(stack_limit + 8)), hex_of(distinct_bytes(stack_limit + 8))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("\"" + c.token + "\"");
        fake_jni::environment jvm;
        const jobject result = call(jvm, method::decrypt, jvm.string(c.token));
        if (c.plain == "null") {
            EXPECT_EQ(result, nullptr);
            EXPECT_TRUE(jvm.set_byte_array_region_bytes().empty());
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(jvm.bytes(static_cast<jbyteArray>(result)), from_hex(c.plain));
        EXPECT_EQ(jvm.set_byte_array_region_bytes().size(), 1u);
    }
}

TEST(Decrypt, KeyWordsMustMatch) {
    fake_jni::environment jvm;
    const std::string token = token_of(from_hex("0000002a"));
    const auto with_key = [&](jint a, jint b, jint c) {
        return jvm.bytes(
            static_cast<jbyteArray>(call(jvm, method::decrypt, jvm.string(token), a, b, c)));
    };
    EXPECT_EQ(with_key(1, 2, 3), from_hex("0000002a00000000"));
    EXPECT_NE(with_key(1, 2, 4), from_hex("0000002a00000000"));
    EXPECT_NE(with_key(0, 0, 0), from_hex("0000002a00000000"));
}

}  // namespace
