/* examples/round_trip.c as a fortified MinGW program has it: built with
 * -D_FORTIFY_SOURCE=2 and the stack protector, its copy of the token
 * becomes __strcpy_chk, which only libssp has, so it links libssp
 * after the static library, and with -static takes in libssp's ssp.o with
 * its own __stack_chk_guard and __stack_chk_fail. Prints what round_trip.c
 * prints. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    char line[64];
    if (plain == NULL || text_len >= sizeof line) {
        fprintf(stderr, "a codec call failed\n");
        return 1;
    }
    strcpy(line, token);
    printf("%s", line);
    for (uint64_t i = 0; i < plain_len; ++i) printf("%s%02x", i ? "" : " ", plain[i]);
    printf("\n");
    free(plain);
    free(decoded);
    free(token);
    free(cipher);
    return 0;
}
