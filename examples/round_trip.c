/* The C API at work: the token of the number 42 under the key words 1, 2, 3
 * and its way back, with the installed header, the installed library and a
 * main of the program's own. The install tests build it with CMake, with
 * pkg-config and with a plain MinGW link; it prints
 *   sZl2jWFwgEI= 0000002a00000000
 * as Java's encrypt("42", 1, 2, 3) and decrypt give them. */
#include <stdio.h>
#include <stdlib.h>

#include <tea_codec.h>

int main(void) {
    uint8_t key[16];
    tea_secret(key, 1, 2, 3);                /* 0, 0, 0: the default key */
    const uint8_t number[4] = {0, 0, 0, 42}; /* most significant byte first */
    uint64_t cipher_len = 0, text_len = 0, decoded_len = 0, plain_len = 0;
    uint8_t *cipher = tea_encrypt(number, sizeof number, key, &cipher_len);
    char *token = cipher ? base64_encode(cipher, cipher_len, &text_len) : NULL;
    uint8_t *decoded = token ? base64_decode(token, &decoded_len) : NULL;
    uint8_t *plain = decoded ? tea_decrypt(decoded, decoded_len, key, &plain_len) : NULL;
    if (plain == NULL) {
        fprintf(stderr, "a codec call failed\n");
        return 1;
    }
    printf("%s", token);
    for (uint64_t i = 0; i < plain_len; ++i) printf("%s%02x", i ? "" : " ", plain[i]);
    printf("\n");
    free(plain);
    free(decoded);
    free(token);
    free(cipher);
    return 0;
}
