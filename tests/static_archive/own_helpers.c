/* The caller in a program's own helper library of the helper named
 * base64_encode (tests/support/rival_base64.c, another member of the same
 * library): the linker takes that member only if nothing linked before the
 * library defines the name already. */
#include <stdint.h>

char *base64_encode(const uint8_t *data, uint64_t len, uint64_t *out_len);
char *token_text(const uint8_t *cipher, uint64_t len);

char *token_text(const uint8_t *cipher, uint64_t len) {
    uint64_t text_len = 0;
    return base64_encode(cipher, len, &text_len);
}
