/* Loads a build of the library with dlopen and runs known answers through
 * its C functions and its exported main, as a C caller on a device would.
 * The build itself runs it on every library it links (cmake/KnownAnswers.cmake).
 * Built with a musl compiler it shows that the glibc build loads under musl; built
 * with a cross compiler and run under qemu it checks a library taken from
 * the multi-platform jar. Prints one "ok:" or "FAIL:" line per check, and the
 * library's main prints its own two lines; exits 0 when every check passed.
 * Built with MinGW (and -municode) and run under wine it checks the Windows
 * DLL through LoadLibraryW and GetProcAddress. A library it cannot load or
 * find a function in ends it with status 3 after a line that says so.
 * Built with TEA_LINKED_PROBE it is linked with the static archive instead,
 * which has no main, and LIBRARY names that archive (cmake/KnownAnswers.cmake
 * links it).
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
static const char closing_line[] = "known answers: every check passed";

static void check(int passed, const char *what) {
    printf("%s: %s\n", passed ? "ok" : "FAIL", what);
    /* What passed stays on record when the next call kills the process. */
    fflush(stdout);
    if (!passed) failures++;
}

/* What cmake/KnownAnswers.cmake tells from a wrong answer. */
enum { cannot_load = 3 };

#if defined(TEA_LINKED_PROBE)
#include "tea_codec.h"

typedef const char *library_handle;

static library_handle open_library(const char *path) {
    return path;
}

static void *symbol(library_handle archive, const char *name) {
    static const struct {
        const char *name;
        void *address;
    } linked[] = {
        {"tea_secret", (void *)tea_secret},       {"tea_encrypt", (void *)tea_encrypt},
        {"tea_decrypt", (void *)tea_decrypt},     {"base64_encode", (void *)base64_encode},
        {"base64_decode", (void *)base64_decode},
    };
    for (size_t i = 0; i < sizeof linked / sizeof linked[0]; i++) {
        if (strcmp(linked[i].name, name) == 0) return linked[i].address;
    }
    printf("FAIL: no symbol %s linked from %s\n", name, archive);
    exit(1);
}
#elif defined(_WIN32)
/* main's arguments are in the ANSI code page, which has no characters for
 * most paths (a CJK folder under a Western code page): the path comes as
 * wmain's UTF-16, as Windows keeps it. */
typedef HMODULE library_handle;

static library_handle open_library(const wchar_t *path) {
    library_handle lib = LoadLibraryW(path);
    if (lib == NULL) {
        printf("FAIL: cannot load the library: LoadLibraryW error %lu\n", (unsigned long)GetLastError());
    }
    return lib;
}

static void *symbol(library_handle lib, const char *name) {
    void *address = (void *)GetProcAddress(lib, name);
    if (address == NULL) {
        printf("FAIL: cannot load the library's %s: GetProcAddress error %lu\n", name,
               (unsigned long)GetLastError());
        exit(cannot_load);
    }
    return address;
}
#else
typedef void *library_handle;

static library_handle open_library(const char *path) {
    library_handle lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) printf("FAIL: cannot load the library: %s\n", dlerror());
    return lib;
}

static void *symbol(library_handle lib, const char *name) {
    void *address = dlsym(lib, name);
    if (address == NULL) {
        printf("FAIL: cannot load the library's %s: %s\n", name, dlerror());
        exit(cannot_load);
    }
    return address;
}
#endif

/* The library hands a run to a form by its length: TEA runs of a few blocks
 * and short Base64 texts to the portable short forms, longer ones to the form
 * chosen at load (a vector form where the CPU has one), which splits them
 * again into its widest unrolled step, narrower steps, masked or portable
 * remainders and the padding of the last group (codec/arch/). Every length up
 * to past twice the widest step is run, so that each branch of each form is
 * taken, and each run must give what its short pieces give: one TEA block,
 * one Base64 group of three bytes or four characters. */
enum {
    block = 8,
    longest_run_blocks = 264,
    longest_run_bytes = longest_run_blocks * block,
    longest_text_data = 321,
};

static uint8_t run_data[longest_run_bytes];
static uint8_t block_ciphers[longest_run_bytes];
static char group_texts[longest_text_data / 3 * 4 + 1];

/* The first length at which a family went wrong, for its check's line. */
static void check_from(long wrong_at, const char *unit, const char *what) {
    char line[200];
    if (wrong_at < 0) {
        snprintf(line, sizeof line, "%s", what);
    } else {
        snprintf(line, sizeof line, "%s (first wrong at %ld %s)", what, wrong_at, unit);
    }
    check(wrong_at < 0, line);
}

static void check_runs(cipher_fn tea_encrypt, cipher_fn tea_decrypt, encode_fn base64_encode,
                       decode_fn base64_decode, const uint8_t key[16]) {
    uint64_t len = 0;
    for (size_t i = 0; i < longest_run_bytes; i++) run_data[i] = (uint8_t)(i * 151 + 7);
    for (size_t at = 0; at < longest_run_bytes; at += block) {
        uint8_t *piece = tea_encrypt(run_data + at, block, key, &len);
        if (piece == NULL || len != block) {
            check(0, "a single block enciphers");
            free(piece);
            return;
        }
        memcpy(block_ciphers + at, piece, block);
        free(piece);
    }

    long enciphered_wrong = -1, deciphered_wrong = -1, padded_wrong = -1;
    for (long blocks = 1; blocks <= longest_run_blocks; blocks++) {
        const uint64_t bytes = (uint64_t)blocks * block;
        uint8_t *cipher = tea_encrypt(run_data, bytes, key, &len);
        if (enciphered_wrong < 0 &&
            (cipher == NULL || len != bytes || memcmp(cipher, block_ciphers, bytes) != 0))
            enciphered_wrong = blocks;
        free(cipher);
        uint8_t *plain = tea_decrypt(block_ciphers, bytes, key, &len);
        if (deciphered_wrong < 0 &&
            (plain == NULL || len != bytes || memcmp(plain, run_data, bytes) != 0))
            deciphered_wrong = blocks;
        free(plain);
        /* A partial last block, 1 to 7 bytes, is padded with zeros: short
         * texts are copied and padded whole, long ones only at their end. */
        const uint64_t tail = 1 + (uint64_t)blocks % 7, whole = bytes - block;
        uint8_t *padded = tea_encrypt(run_data, whole + tail, key, &len);
        uint8_t *last = tea_encrypt(run_data + whole, tail, key, &(uint64_t){0});
        if (padded_wrong < 0 &&
            (padded == NULL || last == NULL || len != bytes ||
             memcmp(padded, block_ciphers, whole) != 0 || memcmp(padded + whole, last, block) != 0))
            padded_wrong = blocks;
        free(padded);
        free(last);
    }
    check_from(enciphered_wrong, "blocks",
               "runs of every length up to the widest step and past it encipher as their blocks "
               "one by one");
    check_from(deciphered_wrong, "blocks", "those runs decipher back");
    check_from(padded_wrong, "blocks",
               "runs whose last block is partial encipher as their blocks, the last padded");

    for (size_t at = 0; at + 3 <= longest_text_data; at += 3) {
        char *piece = base64_encode(run_data + at, 3, &len);
        if (piece == NULL || len != 4) {
            check(0, "a group of three bytes encodes");
            free(piece);
            return;
        }
        memcpy(group_texts + at / 3 * 4, piece, 4);
        free(piece);
    }
    long encoded_wrong = -1, decoded_wrong = -1;
    for (long data_len = 0; data_len <= longest_text_data; data_len++) {
        const uint64_t groups = (uint64_t)data_len / 3, rest = (uint64_t)data_len % 3;
        char *text = base64_encode(run_data, (uint64_t)data_len, &len);
        char *last = base64_encode(run_data + groups * 3, rest, &(uint64_t){0});
        const uint64_t text_len = groups * 4 + (rest ? 4 : 0);
        if (encoded_wrong < 0 &&
            (text == NULL || last == NULL || len != text_len || strlen(text) != text_len ||
             memcmp(text, group_texts, groups * 4) != 0 || strcmp(text + groups * 4, last) != 0))
            encoded_wrong = data_len;
        if (text != NULL) {
            uint8_t *bytes = base64_decode(text, &len);
            if (decoded_wrong < 0 && (bytes == NULL || len != (uint64_t)data_len ||
                                      memcmp(bytes, run_data, (size_t)data_len) != 0))
                decoded_wrong = data_len;
            free(bytes);
        }
        free(text);
        free(last);
    }
    check_from(encoded_wrong, "bytes",
               "texts of every length up to the widest step and past it encode as their groups one "
               "by one");
    check_from(decoded_wrong, "bytes", "those texts decode back to their bytes");
}

#if defined(_WIN32) && !defined(TEA_LINKED_PROBE)
int wmain(int argc, wchar_t **argv) {
#else
int main(int argc, char **argv) {
#endif
    if (argc != 2) {
        fprintf(stderr, "usage: load_known_answers LIBRARY\n");
        return 2;
    }
    library_handle lib = open_library(argv[1]);
    if (lib == NULL) return cannot_load;
    secret_fn tea_secret = (secret_fn)symbol(lib, "tea_secret");
    cipher_fn tea_encrypt = (cipher_fn)symbol(lib, "tea_encrypt");
    cipher_fn tea_decrypt = (cipher_fn)symbol(lib, "tea_decrypt");
    encode_fn base64_encode = (encode_fn)symbol(lib, "base64_encode");
    decode_fn base64_decode = (decode_fn)symbol(lib, "base64_decode");
#ifndef TEA_LINKED_PROBE
    main_fn library_main = (main_fn)symbol(lib, "main");
#endif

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

    check_runs(tea_encrypt, tea_decrypt, base64_encode, base64_decode, key);

#ifndef TEA_LINKED_PROBE
    check(library_main() == 0, "the library's main returns 0");
#endif
    /* The closing line: a run that ends without it (a trap that an emulator
     * reports as a clean exit, a kill, a cut pipe) did not pass, whatever
     * its status (cmake/KnownAnswers.cmake). */
    if (failures == 0) {
        printf("%s\n", closing_line);
    } else {
        printf("known answers: %d checks failed\n", failures);
    }
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
