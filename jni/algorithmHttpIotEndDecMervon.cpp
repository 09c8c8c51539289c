// Native methods of com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.
//
// Every method returns null on any failure and raises no Java exception of
// its own; a JNI error that the virtual machine left pending stays pending.
#include <jni.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h"
#include "tea_codec.h"

namespace {

struct free_deleter {
    void operator()(void *p) const { std::free(p); }
};
using byte_buffer = std::unique_ptr<uint8_t, free_deleter>;
using text_buffer = std::unique_ptr<char, free_deleter>;

// Holds a Java string's modified UTF-8 characters and gives them back to the
// virtual machine exactly once: on release() or when the holder goes away.
class utf_chars {
public:
    utf_chars(JNIEnv *env, jstring str)
        : env_(env), str_(str), chars_(env->GetStringUTFChars(str, nullptr)) {}
    ~utf_chars() { release(); }
    utf_chars(const utf_chars &) = delete;
    utf_chars &operator=(const utf_chars &) = delete;

    const char *get() const { return chars_; }
    explicit operator bool() const { return chars_ != nullptr; }

    void release() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(str_, chars_);
        chars_ = nullptr;
    }

private:
    JNIEnv *env_;
    jstring str_;
    const char *chars_;
};

void store_be32(uint32_t v, uint8_t *p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The C library's atoi on this platform: strtol clamps to the long range,
// and the int keeps the low 32 bits. Unsigned conversions keep that free of
// undefined or implementation-defined behaviour.
uint32_t atoi_bits(const char *text) {
    return static_cast<uint32_t>(static_cast<unsigned long>(std::strtol(text, nullptr, 10)));
}

bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte that sscanf(pair, "%2x", &v) stores for a two-character pair, or
// -1 where that conversion matches nothing: leading white space is skipped,
// a sign is read, and at least one hex digit must follow within the width.
int hex_pair_value(unsigned char first, unsigned char second) {
    if (is_c_space(first)) return hex_digit_value(second);
    if (first == '+' || first == '-') {
        const int digit = hex_digit_value(second);
        if (digit < 0) return -1;
        return first == '-' ? (256 - digit) & 0xFF : digit;
    }
    const int high = hex_digit_value(first);
    if (high < 0) return -1;
    const int low = hex_digit_value(second);
    return low < 0 ? high : high << 4 | low;
}

// Payload of a hex-comma text: one byte per complete pair of each item, 0x2C
// between items, zero bytes up to a multiple of 8. Null when the text is
// empty, the payload is empty, a pair does not convert, or memory runs out.
// Every payload byte stands for at least one character of the text, so a
// buffer of the text's length, rounded up to whole blocks, holds it.
uint8_t *hex_comma_to_bytes(const char *text, uint64_t *out_len) {
    *out_len = 0;
    if (text == nullptr || text[0] == '\0') return nullptr;
    const uint64_t text_len = std::strlen(text);
    byte_buffer payload(static_cast<uint8_t *>(std::calloc((text_len + 7) & ~uint64_t{7}, 1)));
    if (!payload) return nullptr;

    uint8_t *out = payload.get();
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    for (;;) {
        while (p[0] != '\0' && p[0] != ',' && p[1] != '\0' && p[1] != ',') {
            const int value = hex_pair_value(p[0], p[1]);
            if (value < 0) return nullptr;
            *out++ = static_cast<uint8_t>(value);
            p += 2;
        }
        if (p[0] != '\0' && p[0] != ',') ++p;  // a last character without a partner
        if (*p == '\0') break;
        *out++ = ',';
        ++p;
    }
    const uint64_t used = static_cast<uint64_t>(out - payload.get());
    if (used == 0) return nullptr;
    *out_len = (used + 7) & ~uint64_t{7};
    return payload.release();
}

// Enciphers a payload under the key words and returns its token as a new
// Java string.
jstring payload_to_token(JNIEnv *env, const uint8_t *payload, uint64_t len, jint a, jint b, jint c) {
    uint8_t key[16];
    tea_secret(key, a, b, c);
    uint64_t cipher_len = 0;
    byte_buffer cipher(tea_encrypt(payload, len, key, &cipher_len));
    if (!cipher) return nullptr;
    uint64_t text_len = 0;
    text_buffer text(base64_encode(cipher.get(), cipher_len, &text_len));
    cipher.reset();
    if (!text) return nullptr;
    return env->NewStringUTF(text.get());
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(
    JNIEnv *env, jclass, jstring number, jint a, jint b, jint c) {
    if (number == nullptr) return nullptr;
    utf_chars chars(env, number);
    if (!chars) return nullptr;
    uint8_t payload[4];
    store_be32(atoi_bits(chars.get()), payload);
    chars.release();
    return payload_to_token(env, payload, sizeof payload, a, b, c);
}

JNIEXPORT jbyteArray JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(
    JNIEnv *env, jclass, jstring token, jint a, jint b, jint c) {
    if (token == nullptr) return nullptr;
    utf_chars chars(env, token);
    if (!chars) return nullptr;
    uint64_t cipher_len = 0;
    byte_buffer cipher(base64_decode(chars.get(), &cipher_len));
    chars.release();
    if (!cipher || cipher_len == 0 || cipher_len > INT32_MAX) return nullptr;

    uint8_t key[16];
    tea_secret(key, a, b, c);
    uint64_t plain_len = 0;
    byte_buffer plain(tea_decrypt(cipher.get(), cipher_len, key, &plain_len));
    cipher.reset();
    if (!plain) return nullptr;

    const auto size = static_cast<jsize>(plain_len);
    jbyteArray array = env->NewByteArray(size);
    if (array == nullptr) return nullptr;
    env->SetByteArrayRegion(array, 0, size, reinterpret_cast<const jbyte *>(plain.get()));
    return array;
}

JNIEXPORT jstring JNICALL
Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(JNIEnv *env, jclass,
                                                                          jstring hex_comma, jint a,
                                                                          jint b, jint c) {
    if (hex_comma == nullptr) return nullptr;
    utf_chars chars(env, hex_comma);
    if (!chars) return nullptr;
    uint64_t payload_len = 0;
    byte_buffer payload(hex_comma_to_bytes(chars.get(), &payload_len));
    chars.release();
    if (!payload) return nullptr;
    return payload_to_token(env, payload.get(), payload_len, a, b, c);
}

}  // extern "C"
