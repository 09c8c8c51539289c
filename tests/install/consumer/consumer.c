/* A C program that takes the library up as its users do: the installed
 * header, the installed library, and a main of its own. */
#include <stdio.h>
#include <stdlib.h>

#include <tea_codec.h>

int main(void) {
    uint8_t key[16];
    tea_secret(key, 1, 2, 3);
    const uint8_t number[4] = {0, 0, 0, 42};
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
