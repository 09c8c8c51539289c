/* A library of the process that has helpers of the codec's common names with
 * other behaviour, as a program's own utility library may. Loaded before the
 * codec library, it is first in the global scope: any call of the codec
 * library that goes through the dynamic loader by these names lands here. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define RIVAL_EXPORT __attribute__((visibility("default")))

RIVAL_EXPORT char *base64_encode(const uint8_t *data, uint64_t len, uint64_t *out_len) {
    (void)data;
    (void)len;
    static const char text[] = "not-base64";
    char *copy = malloc(sizeof text);
    if (copy != NULL) memcpy(copy, text, sizeof text);
    if (out_len != NULL) *out_len = sizeof text - 1;
    return copy;
}

RIVAL_EXPORT uint8_t *base64_decode(const char *text, uint64_t *out_len) {
    (void)text;
    static const char plain[] = "rival";
    uint8_t *copy = malloc(sizeof plain - 1);
    if (copy != NULL) memcpy(copy, plain, sizeof plain - 1);
    if (out_len != NULL) *out_len = sizeof plain - 1;
    return copy;
}
