/* Loads a build of the library with dlopen and runs known answers through
 * its C functions and its exported main, as a C caller on a device would.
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

    fflush(stdout);
    check(library_main() == 0, "the library's main returns 0");
    return failures == 0 ? 0 : 1;
}
