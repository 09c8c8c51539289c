/* encryptForHex of the pairs that C libraries read differently: sscanf's
 * "%2x" stores 0 for "0x" and "0X" under glibc and msvcrt, where musl's
 * matches nothing. The library reads each pair with a reader of its own,
 * which gives the byte 0 on every C library, so that the same text makes the
 * same token everywhere; a pair that every sscanf rejects still turns the
 * text down. It runs on each row's build and, built with each musl compiler
 * (tests/musl/check_musl.sh), under musl; it prints what this C library's own
 * sscanf does with "0x", which the answers must not follow.
 * The method gets a JNIEnv of this file: a jstring points at its ASCII
 * characters.
 * usage: hex_pairs_test */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h"

static const char *JNICALL get_chars(JNIEnv *env, jstring str, jboolean *is_copy) {
    (void)env;
    if (is_copy != NULL) *is_copy = JNI_FALSE;
    return (const char *)str;
}

static void JNICALL release_chars(JNIEnv *env, jstring str, const char *chars) {
    (void)env;
    (void)str;
    (void)chars;
}

static jsize JNICALL string_length(JNIEnv *env, jstring str) {
    (void)env;
    return (jsize)strlen((const char *)str);
}

static jstring JNICALL new_string(JNIEnv *env, const char *text) {
    (void)env;
    char *copy = malloc(strlen(text) + 1);
    if (copy != NULL) strcpy(copy, text);
    return (jstring)copy;
}

static char *encrypt_for_hex(JNIEnv *env, const char *text) {
    return (char *)Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encryptForHex(
        env, NULL, (jstring)text, 1, 2, 3);
}

int main(void) {
    struct JNINativeInterface_ functions;
    memset(&functions, 0, sizeof functions);
    functions.GetStringUTFChars = get_chars;
    functions.ReleaseStringUTFChars = release_chars;
    functions.GetStringLength = string_length;
    functions.NewStringUTF = new_string;
    JNIEnv env = &functions;

    unsigned value = 0xAA;
    const int stored = sscanf("0x", "%2x", &value);
    printf("this C library's sscanf(\"0x\", \"%%2x\") %s\n",
           stored == 1 ? "stores a value" : "matches nothing");

    /* text, and the text of plain pairs that must give the same token (NULL:
     * the text is turned down) */
    static const char *const cases[][2] = {
        {"0x", "00"},    {"0X", "00"}, {"0x,0X", "00,00"}, {"0x0a", "000a"}, {"0X1b", "001b"},
        {"0x,zz", NULL}, {"zz", NULL}, {"x0", NULL},       {"+x", NULL},     {" x", NULL},
    };
    int failures = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const char *text = cases[i][0], *plain = cases[i][1];
        char *got = encrypt_for_hex(&env, text);
        char *want = plain == NULL ? NULL : encrypt_for_hex(&env, plain);
        int passed;
        if (plain != NULL && want == NULL) {
            printf("FAIL: encryptForHex(\"%s\") is null\n", plain);
            passed = 0;
        } else if (want == NULL) {
            passed = got == NULL;
            printf("%s: encryptForHex(\"%s\") is %s\n", passed ? "ok" : "FAIL", text,
                   got == NULL ? "null" : got);
        } else {
            passed = got != NULL && strcmp(got, want) == 0;
            printf("%s: encryptForHex(\"%s\") is %s, the token of \"%s\" is %s\n",
                   passed ? "ok" : "FAIL", text, got == NULL ? "null" : got, plain, want);
        }
        failures += !passed;
        free(got);
        free(want);
    }
    return failures == 0 ? 0 : 1;
}
