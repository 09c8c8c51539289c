/* A library with the real one's exports that answers as it does but for one
 * planted fault, named by ALTERATION at compile time: the known answers that
 * the build runs on every library it links (cmake/KnownAnswers.cmake) must
 * refuse each. It forwards every call to the real library, loaded from
 * TEA_LIBRARY_PATH, and changes only what the fault names:
 *   other_tokens     another key from the same key words: other tokens that
 *                    still decrypt back, as another version of the format
 *                    would give
 *   tea_encipher     one wrong byte in runs of 33 to 64 blocks (the AVX-512
 *                    form's four groups, the AVX2 form's longest step)
 *   tea_decipher     one wrong byte in runs of 129 to 256 blocks (past the
 *                    widest step)
 *   base64_encode    one wrong character for 64 to 111 bytes (one step of
 *                    the AVX-512 form and its masked rest)
 *   base64_decode    one wrong byte for texts of 36 to 67 characters (the
 *                    shortest that the vector forms take) */
#include <dlfcn.h>
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define ALTERED(name) (strcmp(ALTERATION, name) == 0)

static void *real(const char *name) {
    static void *lib;
    if (lib == NULL) lib = dlopen(TEA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    void *address = lib ? dlsym(lib, name) : NULL;
    if (address == NULL) abort();
    return address;
}

typedef uint8_t *(*cipher_fn)(const uint8_t *, uint64_t, const uint8_t *, uint64_t *);

static void spoil(uint8_t *bytes, uint64_t len, uint64_t from, uint64_t to) {
    if (bytes != NULL && len >= from && len <= to) bytes[len / 2] ^= 0x20;
}

__attribute__((visibility("default"))) void tea_secret(uint8_t key[16], int32_t a, int32_t b,
                                                       int32_t c) {
    if (ALTERED("other_tokens")) {
        ((void (*)(uint8_t *, int32_t, int32_t, int32_t))real("tea_secret"))(key, b, a, c);
    } else {
        ((void (*)(uint8_t *, int32_t, int32_t, int32_t))real("tea_secret"))(key, a, b, c);
    }
}

__attribute__((visibility("default"))) uint8_t *tea_encrypt(const uint8_t *src, uint64_t len,
                                                            const uint8_t *key, uint64_t *out_len) {
    uint8_t *cipher = ((cipher_fn)real("tea_encrypt"))(src, len, key, out_len);
    if (ALTERED("tea_encipher") && cipher != NULL) spoil(cipher, *out_len, 33 * 8, 64 * 8);
    return cipher;
}

__attribute__((visibility("default"))) uint8_t *tea_decrypt(const uint8_t *src, uint64_t len,
                                                            const uint8_t *key, uint64_t *out_len) {
    uint8_t *plain = ((cipher_fn)real("tea_decrypt"))(src, len, key, out_len);
    if (ALTERED("tea_decipher") && plain != NULL) spoil(plain, *out_len, 129 * 8, 256 * 8);
    return plain;
}

__attribute__((visibility("default"))) char *base64_encode(const uint8_t *data, uint64_t len,
                                                           uint64_t *out_len) {
    char *text = ((char *(*)(const uint8_t *, uint64_t, uint64_t *))real("base64_encode"))(
        data, len, out_len);
    /* Another letter of the alphabet, so the text still decodes. */
    if (ALTERED("base64_encode") && text != NULL && len >= 64 && len <= 111)
        text[0] = text[0] == 'A' ? 'B' : 'A';
    return text;
}

__attribute__((visibility("default"))) uint8_t *base64_decode(const char *text, uint64_t *out_len) {
    uint8_t *bytes =
        ((uint8_t * (*)(const char *, uint64_t *)) real("base64_decode"))(text, out_len);
    const uint64_t text_len = text ? strlen(text) : 0;
    if (ALTERED("base64_decode") && bytes != NULL && text_len >= 36 && text_len <= 67)
        bytes[0] ^= 0x20;
    return bytes;
}

__attribute__((visibility("default"))) int main(void) {
    return ((int (*)(void))real("main"))();
}

typedef jstring (*encrypt_fn)(JNIEnv *, jclass, jstring, jint, jint, jint);
typedef jbyteArray (*decrypt_fn)(JNIEnv *, jclass, jstring, jint, jint, jint);
typedef jstring (*encrypt_hex_fn)(JNIEnv *, jclass, jstring, jint, jint, jint);

JNIEXPORT jstring JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(
    JNIEnv *env, jclass cls, jstring number, jint a, jint b, jint c) {
    return (
        (encrypt_fn)real("Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt"))(
        env, cls, number, a, b, c);
}

JNIEXPORT jbyteArray JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt(
    JNIEnv *env, jclass cls, jstring token, jint a, jint b, jint c) {
    return (
        (decrypt_fn)real("Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_decrypt"))(
        env, cls, token, a, b, c);
}

JNIEXPORT jstring JNICALL
Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(JNIEnv *env, jclass cls,
                                                                           jstring hex_comma,
                                                                           jint a, jint b, jint c) {
    return ((encrypt_hex_fn)real(
        "Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex"))(
        env, cls, hex_comma, a, b, c);
}
