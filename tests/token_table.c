/* The tokens the library makes for a fixed set of inputs: every length up to
 * five blocks and lengths around the widths of the vector loops, under keys
 * from three sets of key words. Each platform's build must give the table in
 * tests/data/token-table.txt byte for byte, so that a token made on one
 * platform reads on every other. Long tokens are given as their length and
 * an FNV-1a hash, which keeps the file short without hiding a changed byte.
 * Each token is also decoded and deciphered back to its input.
 * usage: token_table           checks TEA_TOKEN_TABLE, shows the first difference
 *        token_table --print   prints the table (only ever from x86-64) */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tea_codec.h"

static const int32_t key_words[][3] = {
    {1, 2, 3},
    {-1, 0x7fffffff, INT32_MIN},
    {0x01234567, 0x12345678, 0x23456789},
};

/* Five blocks and every remainder; then around 8, 16 and 32 blocks and the
 * 24- and 32-byte steps of the Base64 loops; then long runs. */
static const size_t long_lengths[] = {63,  64,  65,  127, 128,  129, 191,
                                      192, 255, 256, 257, 1000, 4099};
enum { short_lengths = 41, longest_in_full = 48 };

static uint64_t fnv1a64(const char *text, uint64_t len) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint64_t i = 0; i < len; i++) hash = (hash ^ (uint8_t)text[i]) * 0x100000001b3u;
    return hash;
}

/* Writes the table line for one key and length into line; returns 0 when the
 * library failed or the token did not read back. */
static int table_line(const int32_t words[3], size_t len, char *line, size_t size) {
    uint8_t *plain = malloc(len + 8);
    uint32_t state = 0x9e3779b9u ^ (uint32_t)len;
    for (size_t i = 0; i < len; i++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        plain[i] = (uint8_t)state;
    }
    uint8_t key[16];
    tea_secret(key, words[0], words[1], words[2]);

    uint64_t cipher_len = 0, token_len = 0, decoded_len = 0, back_len = 0;
    uint8_t *cipher = tea_encrypt(plain, len, key, &cipher_len);
    char *token = cipher ? base64_encode(cipher, cipher_len, &token_len) : NULL;
    uint8_t *decoded = token ? base64_decode(token, &decoded_len) : NULL;
    uint8_t *back = decoded ? tea_decrypt(decoded, decoded_len, key, &back_len) : NULL;
    memset(plain + len, 0, 8);
    int ok = back != NULL && back_len == cipher_len && memcmp(back, plain, (size_t)back_len) == 0;
    if (ok && token_len <= longest_in_full * 4 / 3 + 4) {
        snprintf(line, size, "%d,%d,%d %llu %s\n", words[0], words[1], words[2],
                 (unsigned long long)len, token);
    } else if (ok) {
        snprintf(line, size, "%d,%d,%d %llu length %llu fnv1a64 %016llx\n", words[0], words[1],
                 words[2], (unsigned long long)len, (unsigned long long)token_len,
                 (unsigned long long)fnv1a64(token, token_len));
    }
    free(plain);
    free(cipher);
    free(token);
    free(decoded);
    free(back);
    return ok;
}

int main(int argc, char **argv) {
    if (argc > 2 || (argc == 2 && strcmp(argv[1], "--print") != 0)) {
        fprintf(stderr, "usage: %s [--print]\n", argv[0]);
        return 2;
    }
    const int print = argc == 2;
    FILE *table = print ? NULL : fopen(TEA_TOKEN_TABLE, "r");
    if (!print && table == NULL) {
        perror(TEA_TOKEN_TABLE);
        return 2;
    }
    const size_t key_count = sizeof key_words / sizeof key_words[0];
    const size_t length_count = short_lengths + sizeof long_lengths / sizeof long_lengths[0];
    int lines = 0, differences = 0;
    for (size_t k = 0; k < key_count; k++) {
        for (size_t l = 0; l < length_count; l++) {
            const size_t len = l < short_lengths ? l : long_lengths[l - short_lengths];
            char made[256] = "", want[256] = "";
            if (!table_line(key_words[k], len, made, sizeof made)) {
                printf("FAIL: key %zu, length %llu: no token, or it did not read back\n", k,
                       (unsigned long long)len);
                return 1;
            }
            lines++;
            if (print) {
                fputs(made, stdout);
            } else if (fgets(want, sizeof want, table) == NULL || strcmp(made, want) != 0) {
                if (differences++ == 0)
                    printf("FAIL: line %d is\n  %s but the table has\n  %s", lines, made,
                           want[0] ? want : "(nothing)\n");
            }
        }
    }
    if (print) return 0;
    char extra[256];
    if (fgets(extra, sizeof extra, table) != NULL) {
        printf("FAIL: the table has more than %d lines\n", lines);
        differences++;
    }
    fclose(table);
    if (differences == 0)
        printf("ok: %d tokens as in the table\n", lines);
    else
        printf("FAIL: %d lines differ\n", differences);
    return differences == 0 ? 0 : 1;
}
