// Native methods of com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.
//
// Every method returns null on any failure and raises no Java exception of
// its own; a JNI error that the virtual machine left pending stays pending.
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef TEA_JNI_HEADER_FROM_JAVA
#include "com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h"
#endif
#include "forms.h"
#include "payload_text.h"
#include "tea_constants.h"

using tea_codec::base64_encoded_size;
using tea_codec::tea_block_size;
using tea_codec::tea_padded_size;

namespace {

struct free_deleter {
    void operator()(void *p) const { std::free(p); }
};
using byte_buffer = std::unique_ptr<uint8_t, free_deleter>;

// The UTF-16 units that modified UTF-8 bytes stand for: one per byte that
// does not continue a sequence (a surrogate is a sequence of its own, and
// U+0000 is the two bytes C0 80).
// Eight bytes are looked at a time, each in its own lane of a 64-bit word:
// a continuation byte is 10xxxxxx, so its top bit is set and the one below
// it is not, whatever the byte order.
uint64_t utf16_units(const char *chars, uint64_t len) {
    constexpr uint64_t top_bits = 0x8080808080808080u;
    constexpr uint64_t low_bits = 0x0101010101010101u;
    uint64_t continuing = 0;
    uint64_t i = 0;
    for (; len - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, chars + i, sizeof word);
        // One per continuation byte in each lane, summed into the top lane.
        continuing += ((((word & ~(word << 1)) & top_bits) >> 7) * low_bits) >> 56;
    }
    for (; i < len; ++i) continuing += (static_cast<uint8_t>(chars[i]) & 0xC0) == 0x80;
    return len - continuing;
}

// Holds a Java string's modified UTF-8 characters and gives them back to the
// virtual machine exactly once: on release() or when the holder goes away.
//
// A virtual machine may hand over only the start of a text whose modified
// UTF-8 form passes 2^31 - 2 bytes (JDK 17 does, cut at a character, and
// its GetStringUTFLength gives the cut length too). A method must not answer
// for part of its input, so characters that stand for fewer UTF-16 units
// than the string holds are given back at once and the holder is empty.
class utf_chars {
public:
    utf_chars(JNIEnv *env, jstring str)
        : env_(env), str_(str), chars_(env->GetStringUTFChars(str, nullptr)) {
        if (chars_ == nullptr) return;
        len_ = std::strlen(chars_);
        if (utf16_units(chars_, len_) != static_cast<uint64_t>(env->GetStringLength(str)))
            release();
    }
    ~utf_chars() { release(); }
    utf_chars(const utf_chars &) = delete;
    utf_chars &operator=(const utf_chars &) = delete;

    const char *get() const { return chars_; }
    // strlen(get()), the bytes of the modified UTF-8 form.
    uint64_t length() const { return len_; }
    explicit operator bool() const { return chars_ != nullptr; }

    void release() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(str_, chars_);
        chars_ = nullptr;
    }

private:
    JNIEnv *env_;
    jstring str_;
    const char *chars_;
    uint64_t len_ = 0;
};

// Tokens and payloads up to this size are worked on in buffers on the stack;
// only longer ones go to the heap.
constexpr uint64_t stack_bytes = 256;

// A Java string holds at most 2^31 - 1 characters; NewStringUTF answers a
// longer text with an exception of the virtual machine's own.
constexpr bool token_fits_java_string(uint64_t payload_len) {
    return base64_encoded_size(tea_padded_size(payload_len)) <= INT32_MAX;
}

// A buffer of n bytes: the caller's stack area when it is big enough, else
// the heap. Null only when the heap allocation fails or n exceeds size_t.
class scratch {
public:
    scratch(uint8_t *stack_area, uint64_t stack_size, uint64_t n)
        : heap_(n > stack_size ? static_cast<uint8_t *>(tea_codec::allocate(n)) : nullptr),
          data_(n > stack_size ? heap_.get() : stack_area) {}
    uint8_t *get() const { return data_; }

private:
    byte_buffer heap_;
    uint8_t *data_;
};

// Enciphers a payload of whole blocks in place under the key words, gives
// the characters back, and returns the token as a new Java string. The
// characters are released only after the cipher has been started: the cipher
// is a chain of dependent instructions that leaves the core idle, and the
// virtual machine's release runs in its shadow.
jstring blocks_to_token(JNIEnv *env, utf_chars &chars, uint8_t *payload, uint64_t len, jint a,
                        jint b, jint c) {
    tea_codec::encipher(payload, payload, len / tea_block_size, tea_codec::key_from_words(a, b, c));
    chars.release();
    uint8_t stack_text[base64_encoded_size(stack_bytes) + 1];
    const uint64_t text_len = base64_encoded_size(len);
    scratch text(stack_text, sizeof stack_text, text_len + 1);
    if (text.get() == nullptr) return nullptr;
    auto *letters = reinterpret_cast<char *>(text.get());
    letters[tea_codec::base64_encode_into(payload, len, letters)] = '\0';
    return env->NewStringUTF(letters);
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(
    JNIEnv *env, jclass, jstring number, jint a, jint b, jint c) {
    if (number == nullptr) return nullptr;
    utf_chars chars(env, number);
    if (!chars) return nullptr;
    uint8_t block[tea_block_size] = {};
    tea_codec::uint32_to_bytes(tea_jni::number_bits(chars.get()), block);
    return blocks_to_token(env, chars, block, sizeof block, a, b, c);
}

JNIEXPORT jbyteArray JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(
    JNIEnv *env, jclass, jstring token, jint a, jint b, jint c) {
    if (token == nullptr) return nullptr;
    utf_chars chars(env, token);
    if (!chars) return nullptr;
    const uint64_t text_len = chars.length();
    if (text_len % 4 != 0) return nullptr;
    const uint64_t cipher_len = tea_codec::base64_decoded_size(chars.get(), text_len);
    if (cipher_len == 0 || cipher_len % tea_block_size != 0 || cipher_len > INT32_MAX)
        return nullptr;
    uint8_t stack_cipher[stack_bytes];
    scratch cipher(stack_cipher, sizeof stack_cipher, cipher_len);
    if (cipher.get() == nullptr) return nullptr;
    tea_codec::base64_decode_into(chars.get(), text_len, cipher.get());
    chars.release();

    // The array is made before the blocks are deciphered: the cipher is a
    // chain of dependent instructions that leaves the core idle, and the
    // virtual machine's work runs in its shadow.
    const auto size = static_cast<jsize>(cipher_len);
    jbyteArray array = env->NewByteArray(size);
    if (array == nullptr) return nullptr;
    tea_codec::decipher(cipher.get(), cipher.get(), cipher_len / tea_block_size,
                        tea_codec::key_from_words(a, b, c));
    env->SetByteArrayRegion(array, 0, size, reinterpret_cast<const jbyte *>(cipher.get()));
    return array;
}

JNIEXPORT jstring JNICALL
Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(JNIEnv *env, jclass,
                                                                           jstring hex_comma,
                                                                           jint a, jint b, jint c) {
    if (hex_comma == nullptr) return nullptr;
    utf_chars chars(env, hex_comma);
    if (!chars) return nullptr;
    // Every payload byte stands for at least one character of the text, so
    // the text's length bounds the payload. Only a text of over 1.6e9
    // characters can make a token too long for Java; there the payload is
    // counted exactly, since a pair gives one byte for two characters.
    uint64_t payload_bound = chars.length();
    if (!token_fits_java_string(payload_bound)) {
        payload_bound = tea_jni::hex_comma_payload_size(chars.get());
        if (!token_fits_java_string(payload_bound)) return nullptr;
    }
    const uint64_t capacity = tea_padded_size(payload_bound);
    if (capacity == 0) return nullptr;
    uint8_t stack_payload[stack_bytes];
    scratch payload(stack_payload, sizeof stack_payload, capacity);
    if (payload.get() == nullptr) return nullptr;
    const int64_t used = tea_jni::hex_comma_to_bytes(chars.get(), payload.get());
    if (used <= 0) return nullptr;
    const uint64_t len = tea_padded_size(static_cast<uint64_t>(used));
    std::memset(payload.get() + used, 0, static_cast<size_t>(len - static_cast<uint64_t>(used)));
    return blocks_to_token(env, chars, payload.get(), len, a, b, c);
}

}  // extern "C"
