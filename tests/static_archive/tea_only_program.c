/* A program that takes only TEA from the static archive and writes its
 * tokens with a helper library of its own, whose Base64 function bears the
 * codec's common name base64_encode and is linked after the archive, in the
 * usual order. The archive must leave that name to the program's helper
 * (docs/building.md): the token text is the helper's answer. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tea_codec.h"

/* From the program's helper library (own_helpers.c). */
char *token_text(const uint8_t *cipher, uint64_t len);

int main(void) {
    /* 42 under the key words 1, 2, 3: the cipher bytes of the token sZl2jWFwgEI=. */
    static const uint8_t plain[] = {0, 0, 0, 42};
    static const uint8_t known_cipher[] = {0xb1, 0x99, 0x76, 0x8d, 0x61, 0x70, 0x80, 0x42};
    uint8_t key[16];
    uint64_t cipher_len = 0;
    tea_secret(key, 1, 2, 3);
    uint8_t *cipher = tea_encrypt(plain, sizeof plain, key, &cipher_len);
    int failures = 0;
    if (cipher == NULL || cipher_len != sizeof known_cipher || memcmp(cipher, known_cipher, sizeof known_cipher) != 0) {
        printf("FAIL: tea_encrypt from the archive does not give the known cipher bytes\n");
        failures++;
    }
    char *text = cipher ? token_text(cipher, cipher_len) : NULL;
    if (text == NULL || strcmp(text, "not-base64") != 0) {
        printf("FAIL: the helper library's base64_encode gave way to another: '%s'\n", text ? text : "(null)");
        failures++;
    } else {
        printf("ok: tea_* from the archive, base64_encode from the program's own helpers\n");
    }
    free(cipher);
    free(text);
    return failures == 0 ? 0 : 1;
}
