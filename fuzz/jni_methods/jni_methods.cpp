// The three native methods through the fake JNIEnv, on arbitrary text and
// key words, with one fault of the input's choosing: a failing
// GetStringUTFChars, NewStringUTF or NewByteArray, or the n-th heap
// allocation of the call coming back null. Whatever happens, the result is
// null or the right one (null whenever the fault was reached), the
// characters are released exactly once, and no heap block outlives the call.
//
// The right result comes from a model: strtoll for the number, the C
// library's own sscanf("%2x") for each hex pair, and the reference Base64
// and TEA. Only the key for the words 0, 0, 0 is taken from tea_secret,
// since its value lives in the build alone.
//
// Input: method byte (low two bits; 3 passes a null string), fault byte,
// 12 bytes of key words, then the string's modified UTF-8 (cut at a NUL,
// which modified UTF-8 never holds).
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h"
#include "fake_jni_env.h"
#include "reference_model.h"
#include "sscanf_payload.h"
#include "tea_codec.h"

namespace {

using bytes = std::vector<uint8_t>;

enum class fault { none, get_chars, new_string, new_array, heap };

[[noreturn]] void fail(const char *why) {
    std::fprintf(stderr, "jni_methods: %s\n", why);
    std::abort();
}

using reference::be32;
using reference::put_be32;

struct model_key {
    uint8_t bytes[16];
};

model_key key_of(int32_t a, int32_t b, int32_t c) {
    model_key k{};
    if (a == 0 && b == 0 && c == 0) {
        tea_secret(k.bytes, 0, 0, 0);
        return k;
    }
    put_be32(static_cast<uint32_t>(a), k.bytes);
    put_be32(static_cast<uint32_t>(b), k.bytes + 4);
    put_be32(static_cast<uint32_t>(c), k.bytes + 8);
    return k;
}

// The payload as the binding must build it: the plain parse, zero-padded to
// whole blocks; an empty one is turned down.
std::optional<bytes> hex_comma_payload(const std::string &text) {
    auto out = sscanf_payload(text);
    if (!out || out->empty()) return std::nullopt;
    out->resize((out->size() + 7) / 8 * 8, 0);
    return out;
}

// What Java must receive: a token, a byte array, or null (nullopt).
struct expectation {
    std::optional<std::string> token;
    std::optional<bytes> plain;
};

expectation model(int method, const std::string &text, const model_key &key) {
    if (method == 0) {
        bytes block(4);
        put_be32(static_cast<uint32_t>(
                     static_cast<unsigned long long>(std::strtoll(text.c_str(), nullptr, 10))),
                 block.data());
        return {reference::base64_encode(reference::tea(block, key.bytes, true)), std::nullopt};
    }
    if (method == 2) {
        const auto payload = hex_comma_payload(text);
        if (!payload) return {};
        return {reference::base64_encode(reference::tea(*payload, key.bytes, true)), std::nullopt};
    }
    const auto cipher = reference::base64_decode(text);
    if (!cipher || cipher->empty() || cipher->size() % 8 != 0) return {};
    return {std::nullopt, reference::tea(*cipher, key.bytes, false)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 14) return 0;
    const int method = data[0] & 3;
    const unsigned fault_byte = data[1] % 12;
    const fault chosen = fault_byte < 4 ? static_cast<fault>(fault_byte) : fault::heap;
    const long fail_at =
        chosen == fault::heap ? static_cast<long>(fault_byte - 4) : alloc_failure::never;
    const auto a = static_cast<int32_t>(be32(data + 2));
    const auto b = static_cast<int32_t>(be32(data + 6));
    const auto c = static_cast<int32_t>(be32(data + 10));
    const char *chars = reinterpret_cast<const char *>(data + 14);
    const std::string text(chars, strnlen(chars, size - 14));

    fake_jni::environment jvm;
    JNIEnv *env = jvm.env();
    const jstring str = method == 3 ? nullptr : jvm.string(text);
    jvm.fail_get_string_utf_chars = chosen == fault::get_chars;
    jvm.fail_new_string_utf = chosen == fault::new_string;
    jvm.fail_new_byte_array = chosen == fault::new_array;

    jobject result = nullptr;
    alloc_failure::outcome heap{};
    {
        alloc_failure::session watch(fail_at);
        switch (method) {
        case 0:
            result = Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(
                env, nullptr, str, a, b, c);
            break;
        case 1:
            result = Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(
                env, nullptr, str, a, b, c);
            break;
        case 2:
            result = Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(
                env, nullptr, str, a, b, c);
            break;
        default:
            for (auto fn :
                 {Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt,
                  Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex}) {
                if (fn(env, nullptr, nullptr, a, b, c) != nullptr)
                    fail("a null string gave a result");
            }
            result = Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(
                env, nullptr, nullptr, a, b, c);
            break;
        }
        heap = watch.result();
    }

    if (heap.live_blocks != 0) fail("a heap block outlived the call");
    if (jvm.chars_outstanding() != 0) fail("characters were not released");
    if (method == 3) {
        if (result != nullptr || jvm.calls() != 0)
            fail("a null string was not refused before any JNI call");
        return 0;
    }
    if (jvm.releases(str) != jvm.gets(str) || jvm.gets(str) > 1)
        fail("characters not released exactly once");
    if (chosen != fault::get_chars && jvm.gets(str) != 1) fail("the characters were never read");

    const expectation want = model(method, text, key_of(a, b, c));
    const bool reached = heap.failed || jvm.exception_pending();
    if (chosen == fault::new_string && method != 1 && want.token &&
        !jvm.new_string_utf_texts().empty() && jvm.new_string_utf_texts().back() != *want.token) {
        fail("NewStringUTF was given the wrong token");
    }
    if (reached || (!want.token && !want.plain)) {
        if (result != nullptr) fail("a result despite a fault or a refused input");
        return 0;
    }
    if (result == nullptr) fail("null for a good input with no fault reached");
    if (want.token) {
        if (jvm.text(static_cast<jstring>(result)) != *want.token) fail("wrong token");
    } else if (jvm.bytes(static_cast<jbyteArray>(result)) != *want.plain) {
        fail("wrong plain bytes");
    }
    return 0;
}
