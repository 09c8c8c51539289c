/* Tells whether a built library's default key (key words 0, 0, 0) is the
 * key given as 32 hex digits, comparing tea_secret and one token under each,
 * without printing either key.
 * usage: key_probe LIBRARY HEX_DIGITS   (exit 0: the same key, 1: another) */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*secret_fn)(uint8_t key[16], int32_t a, int32_t b, int32_t c);
typedef uint8_t *(*encrypt_fn)(const uint8_t *src, uint64_t len, const uint8_t *key,
                               uint64_t *out_len);

int main(int argc, char **argv) {
    if (argc != 3 || strlen(argv[2]) != 32) {
        fprintf(stderr, "usage: key_probe LIBRARY HEX_DIGITS\n");
        return 2;
    }
    void *lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    secret_fn secret = (secret_fn)dlsym(lib, "tea_secret");
    encrypt_fn encrypt = (encrypt_fn)dlsym(lib, "tea_encrypt");
    if (!secret || !encrypt) {
        fprintf(stderr, "the library lacks tea_secret or tea_encrypt\n");
        return 2;
    }
    uint8_t given[16], configured[16];
    for (int i = 0; i < 16; i++) {
        unsigned byte;
        if (sscanf(argv[2] + 2 * i, "%2x", &byte) != 1) return 2;
        given[i] = (uint8_t)byte;
    }
    secret(configured, 0, 0, 0);

    const uint8_t number[4] = {0, 0, 0, 42};
    uint64_t n1 = 0, n2 = 0;
    uint8_t *under_default = encrypt(number, sizeof number, configured, &n1);
    uint8_t *under_given = encrypt(number, sizeof number, given, &n2);
    int same = under_default && under_given && n1 == n2 &&
               memcmp(under_default, under_given, n1) == 0 &&
               memcmp(configured, given, sizeof given) == 0;
    free(under_default);
    free(under_given);
    puts(same ? "same" : "different");
    return same ? 0 : 1;
}
