// Tests of the native methods through a JNIEnv without a virtual machine:
// the JNI protocol on every path, heap exhaustion at each allocation, and
// the C library conversions the binding must reproduce.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
        case method::encrypt: return "encrypt";
        case method::decrypt: return "decrypt";
        case method::encrypt_for_hex: return "encryptForHex";
    }
    return "?";
}

// Calls a native method as the virtual machine would for a static method:
// with the class as second argument, which the binding never looks at.
jobject call(fake_jni::environment &jvm, method m, jstring text, jint a = 1, jint b = 2, jint c = 3) {
    switch (m) {
        case method::encrypt:
            return Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(jvm.env(), nullptr, text, a, b, c);
        case method::decrypt:
            return Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(jvm.env(), nullptr, text, a, b, c);
        case method::encrypt_for_hex:
            return Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(jvm.env(), nullptr, text, a,
                                                                                               b, c);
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

// An input that each method turns into a result.
struct good_input {
    method m;
    std::string text;
};

std::vector<good_input> good_inputs() {
    return {{method::encrypt, "42"},
            {method::decrypt, token_of(from_hex("0000002a00000000"))},
            {method::encrypt_for_hex, "0a1b,2c3d"}};
}

const method all_methods[] = {method::encrypt, method::decrypt, method::encrypt_for_hex};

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
        SCOPED_TRACE(name_of(in.m));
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
        SCOPED_TRACE(name_of(in.m));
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

TEST(JniProtocol, EachHeapAllocationFailingInTurnGivesNullAndLeavesNothingBehind) {
    for (const auto &in : good_inputs()) {
        SCOPED_TRACE(name_of(in.m));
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

TEST(JniProtocol, CharactersAreReleasedOnceForGoodAndBadInput) {
    const struct {
        method m;
        const char *text;
    } cases[] = {
        {method::encrypt, ""},          {method::encrypt, "abc"},         {method::encrypt, "42"},
        {method::decrypt, ""},          {method::decrypt, "abc"},         {method::decrypt, "AAAAAAAAAAAAAAAA"},
        {method::decrypt, "AAAAAAAAAAA="}, {method::encrypt_for_hex, ""}, {method::encrypt_for_hex, "a"},
        {method::encrypt_for_hex, "zz"}, {method::encrypt_for_hex, "0a,zz"}, {method::encrypt_for_hex, "0a1b"},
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

}  // namespace
