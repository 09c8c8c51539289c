/* Loads a build of the library with dlopen and runs known answers through
 * its C functions and its exported main, as a C caller on a device would.
 * The build itself runs it on every library it links (cmake/KnownAnswers.cmake).
 * Built with a musl compiler it shows that the glibc build loads under musl; built
 * with a cross compiler and run under qemu it checks a library taken from
 * the multi-platform jar. Prints one "ok:" or "FAIL:" line per check, and the
 * library's main prints its own two lines; exits 0 when every check passed.
 * Built with MinGW and run under wine it checks the Windows DLL through
 * LoadLibrary and GetProcAddress.
 * usage: load_known_answers LIBRARY */
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint8_t *(*cipher_fn)(const uint8_t *, uint64_t, const uint8_t *, uint64_t *);
typedef void (*secret_fn)(uint8_t *, int32_t, int32_t, int32_t);
typedef char *(*encode_fn)(const uint8_t *, uint64_t, uint64_t *);
typedef uint8_t *(*decode_fn)(const char *, uint64_t *);
typedef int (*main_fn)(void);

static int failures;

static void check(int passed, const char *what) {
    printf("%s: %s\n", passed ? "ok" : "FAIL", what);
    /* What passed stays on record when the next call kills the process. */
    fflush(stdout);
    if (!passed) failures++;
}

#ifdef _WIN32
typedef HMODULE library_handle;

static library_handle open_library(const char *path) {
    library_handle lib = LoadLibraryA(path);
    if (lib == NULL) printf("FAIL: LoadLibrary: error %lu\n", (unsigned long)GetLastError());
    return lib;
}

static void *symbol(library_handle lib, const char *name) {
    void *address = (void *)GetProcAddress(lib, name);
    if (address == NULL) {
        printf("FAIL: no symbol %s: error %lu\n", name, (unsigned long)GetLastError());
        exit(1);
    }
    return address;
}
#else
typedef void *library_handle;

static library_handle open_library(const char *path) {
    library_handle lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) printf("FAIL: dlopen: %s\n", dlerror());
    return lib;
}

static void *symbol(library_handle lib, const char *name) {
    void *address = dlsym(lib, name);
    if (address == NULL) {
        printf("FAIL: no symbol %s: %s\n", name, dlerror());
        exit(1);
    }
    return address;
}
#endif

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    library_handle lib = open_library(argv[1]);
    if (lib == NULL) return 1;
    secret_fn tea_secret = (secret_fn)symbol(lib, "tea_secret");
    cipher_fn tea_encrypt = (cipher_fn)symbol(lib, "tea_encrypt");
    cipher_fn tea_decrypt = (cipher_fn)symbol(lib, "tea_decrypt");
    encode_fn base64_encode = (encode_fn)symbol(lib, "base64_encode");
    decode_fn base64_decode = (decode_fn)symbol(lib, "base64_decode");
    main_fn library_main = (main_fn)symbol(lib, "main");

    /* Tokens under the key words 1, 2, 3, as the command-line tests know them. */
    static const struct {
        const char *name;
        uint8_t plain[16];
        uint64_t len;
        const char *token;
    } cases[] = {
        {"the number 42", {0, 0, 0, 42}, 4, "sZl2jWFwgEI="},
        {"hex 0a1b,2c3d", {0x0a, 0x1b, 0x2c, 0x2c, 0x3d}, 5, "EXyE5hFPbVA="},
        {"ten bytes, two blocks", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, "luVp26qbDC1qcWFqfod2FA=="},
    };
    uint8_t key[16];
    tea_secret(key, 1, 2, 3);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        uint64_t cipher_len = 0, token_len = 0, decoded_len = 0, plain_len = 0;
        uint8_t *cipher = tea_encrypt(cases[i].plain, cases[i].len, key, &cipher_len);
        char *token = cipher ? base64_encode(cipher, cipher_len, &token_len) : NULL;
        check(token != NULL && strcmp(token, cases[i].token) == 0, cases[i].name);

        uint8_t *decoded = base64_decode(cases[i].token, &decoded_len);
        uint8_t *plain = decoded ? tea_decrypt(decoded, decoded_len, key, &plain_len) : NULL;
        uint8_t padded[16] = {0};
        memcpy(padded, cases[i].plain, cases[i].len);
        check(plain != NULL && plain_len == (cases[i].len + 7) / 8 * 8 &&
                  memcmp(plain, padded, plain_len) == 0,
              "its token decrypts back, padding included");
        free(cipher);
        free(token);
        free(decoded);
        free(plain);
    }
    check(tea_decrypt(key, 7, key, &(uint64_t){0}) == NULL, "a cipher text of 7 bytes is refused");

    /* The library hands long runs to the form it chose at load (a vector
     * form where the CPU runs one) and short runs to a portable form, so
     * the tokens above never reach the chosen one: a long run must give
     * what its short pieces give. */
    enum { long_len = 768, block = 8, data_piece = 24, text_piece = 32 };
    uint8_t data[long_len];
    for (size_t i = 0; i < long_len; i++) data[i] = (uint8_t)(i * 151 + 7);
    uint64_t long_cipher_len = 0, long_text_len = 0, long_plain_len = 0, piece_len = 0;
    uint8_t *long_cipher = tea_encrypt(data, long_len, key, &long_cipher_len);
    int same = long_cipher != NULL && long_cipher_len == long_len;
    for (size_t at = 0; same && at < long_len; at += block) {
        uint8_t *piece = tea_encrypt(data + at, block, key, &piece_len);
        same = piece != NULL && memcmp(piece, long_cipher + at, block) == 0;
        free(piece);
    }
    check(same, "a long run enciphers as its blocks one by one");
    uint8_t *long_plain = same ? tea_decrypt(long_cipher, long_len, key, &long_plain_len) : NULL;
    check(long_plain != NULL && long_plain_len == long_len && memcmp(long_plain, data, long_len) == 0,
          "a long run deciphers back");

    char *long_text = same ? base64_encode(long_cipher, long_len, &long_text_len) : NULL;
    same = long_text != NULL && long_text_len == long_len / 3 * 4;
    for (size_t at = 0; same && at < long_len; at += data_piece) {
        char *piece = base64_encode(long_cipher + at, data_piece, &piece_len);
        same = piece != NULL && memcmp(piece, long_text + at / 3 * 4, text_piece) == 0;
        free(piece);
    }
    check(same, "a long run encodes as its pieces one by one");
    uint8_t *long_decoded = same ? base64_decode(long_text, &piece_len) : NULL;
    same = long_decoded != NULL && piece_len == long_len && memcmp(long_decoded, long_cipher, long_len) == 0;
    for (size_t at = 0; same && at < long_text_len; at += text_piece) {
        char text[text_piece + 1];
        memcpy(text, long_text + at, text_piece);
        text[text_piece] = 0;
        uint8_t *piece = base64_decode(text, &piece_len);
        same = piece != NULL && memcmp(piece, long_decoded + at / 4 * 3, data_piece) == 0;
        free(piece);
    }
    check(same, "a long text decodes as its pieces one by one, and back to its bytes");
    free(long_cipher);
    free(long_plain);
    free(long_text);
    free(long_decoded);

    check(library_main() == 0, "the library's main returns 0");
    return failures == 0 ? 0 : 1;
}
