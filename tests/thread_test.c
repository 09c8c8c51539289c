/*
 * Eight threads call every exported function of the library at once, each
 * result checked against the one the same call gave before the threads
 * started. Built with -DTEA_SANITIZE=thread, ThreadSanitizer reports any
 * shared state that the library touches.
 *
 * The native methods get a JNIEnv of this file, one per thread as a JVM
 * gives them: a jstring points at its characters, a jbyteArray at a
 * length-prefixed copy.
 *
 * usage: thread_test [ROUNDS]   (rounds per thread, default 2000)
 */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils.h"
#include "tea_codec.h"

#define THREADS 8
#define JNI_NAME(m) Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_##m

typedef struct {
    jsize len;
    jbyte bytes[];
} fake_array;

typedef struct {
    struct JNINativeInterface_ functions;
    long gets, releases;
} fake_env;

/* The function table is the first member, so the env leads to its counters. */
static fake_env *env_of(JNIEnv *env) {
    return (fake_env *)*env;
}

static const char *JNICALL get_chars(JNIEnv *env, jstring str, jboolean *is_copy) {
    (void)is_copy;
    env_of(env)->gets++;
    return (const char *)str;
}

/* Releasing characters that this string never gave out unbalances the
 * count for good, so the check at the end cannot miss it. */
static void JNICALL release_chars(JNIEnv *env, jstring str, const char *chars) {
    env_of(env)->releases += chars == (const char *)str ? 1 : 1000000;
}

/* The strings are ASCII: one UTF-16 unit per byte. */
static jsize JNICALL string_length(JNIEnv *env, jstring str) {
    (void)env;
    return (jsize)strlen((const char *)str);
}

static jstring JNICALL new_string(JNIEnv *env, const char *text) {
    (void)env;
    return (jstring)strdup(text);
}

static jbyteArray JNICALL new_array(JNIEnv *env, jsize len) {
    (void)env;
    fake_array *a = calloc(1, sizeof *a + (size_t)len);
    if (a != NULL) a->len = len;
    return (jbyteArray)a;
}

static void JNICALL set_region(JNIEnv *env, jbyteArray array, jsize start, jsize len,
                               const jbyte *buf) {
    (void)env;
    memcpy(((fake_array *)array)->bytes + start, buf, (size_t)len);
}

static void make_env(fake_env *f) {
    memset(f, 0, sizeof *f);
    f->functions.GetStringUTFChars = get_chars;
    f->functions.ReleaseStringUTFChars = release_chars;
    f->functions.GetStringLength = string_length;
    f->functions.NewStringUTF = new_string;
    f->functions.NewByteArray = new_array;
    f->functions.SetByteArrayRegion = set_region;
}

/* The work of one round, and the answers that it must give. */
typedef struct {
    int32_t a, b, c;
    uint8_t plain[40];
    uint64_t plain_len;
    const char *number, *hex_comma;
} job;

static const job jobs[] = {
    {0, 0, 0, "0123456789", 10, "42", "0a1b,2c3d"},
    {1, 2, 3, "", 0, "-1", "00112233445566778899"},
    {-1, 0, 7, "exactly8", 8, " 2147483648", ","},
    {0x12345678, -0x7654321, 0, "a longer text, over several blocks", 34, "abc", "ab,,cd,"},
};
#define JOBS (sizeof jobs / sizeof jobs[0])

/* What one job gives: the answers before the threads start, and each
 * thread's results of every round. */
typedef struct {
    uint8_t *cipher;
    uint64_t cipher_len;
    char *text;
    uint64_t text_len;
    char *number_token, *hex_token;
    fake_array *number_plain;
} results;

static uint8_t answer_keys[JOBS][16];
static results answers[JOBS];
static int (*library_main)(void);

/* Runs one job through every exported function; each result is fresh.
 * Returns whether every call gave a result. */
static int run_job(const job *j, JNIEnv *env, const uint8_t *key, results *r) {
    *r = (results){0};
    r->cipher = tea_encrypt(j->plain, j->plain_len, key, &r->cipher_len);
    r->text = base64_encode(r->cipher, r->cipher_len, &r->text_len);
    r->number_token = (char *)JNI_NAME(encrypt)(env, NULL, (jstring)j->number, j->a, j->b, j->c);
    r->hex_token =
        (char *)JNI_NAME(encryptForHex)(env, NULL, (jstring)j->hex_comma, j->a, j->b, j->c);
    r->number_plain = r->number_token == NULL
                          ? NULL
                          : (fake_array *)JNI_NAME(decrypt)(env, NULL, (jstring)r->number_token,
                                                            j->a, j->b, j->c);
    return r->cipher != NULL && r->text != NULL && r->number_token != NULL &&
           r->hex_token != NULL && r->number_plain != NULL;
}

static void free_results(results *r) {
    free(r->cipher);
    free(r->text);
    free(r->number_token);
    free(r->hex_token);
    free(r->number_plain);
}

static int same_bytes(const void *a, uint64_t a_len, const void *b, uint64_t b_len) {
    return a_len == b_len && (a_len == 0 || memcmp(a, b, (size_t)a_len) == 0);
}

/* One round: every call of every job, each result compared with its answer. */
static int round_fails(JNIEnv *env, unsigned round) {
    int failures = 0;
    for (size_t i = 0; i < JOBS; ++i) {
        const job *j = &jobs[i];
        const results *want = &answers[i];
        uint8_t key[16];
        tea_secret(key, j->a, j->b, j->c);
        failures += memcmp(key, answer_keys[i], 16) != 0;

        results o;
        if (!run_job(j, env, key, &o)) {
            failures++;
            free_results(&o);
            continue;
        }
        failures += !same_bytes(o.cipher, o.cipher_len, want->cipher, want->cipher_len);
        failures += !same_bytes(o.text, o.text_len, want->text, want->text_len);
        failures += strcmp(o.number_token, want->number_token) != 0;
        failures += strcmp(o.hex_token, want->hex_token) != 0;
        failures += !same_bytes(o.number_plain->bytes, (uint64_t)o.number_plain->len,
                                want->number_plain->bytes, (uint64_t)want->number_plain->len);

        uint64_t n = 0;
        uint8_t *plain = tea_decrypt(o.cipher, o.cipher_len, key, &n);
        failures +=
            plain == NULL || n != o.cipher_len || memcmp(plain, j->plain, (size_t)j->plain_len) != 0;
        free(plain);
        uint8_t *decoded = base64_decode(o.text, &n);
        failures += decoded == NULL || !same_bytes(decoded, n, o.cipher, o.cipher_len);
        free(decoded);
        free_results(&o);

        /* Refused input on every path, too. */
        failures +=
            JNI_NAME(decrypt)(env, NULL, (jstring) "AAAAAAAAAAAAAAAA", j->a, j->b, j->c) != NULL;
        failures += JNI_NAME(encryptForHex)(env, NULL, (jstring) "zz", j->a, j->b, j->c) != NULL;
        failures += JNI_NAME(encrypt)(env, NULL, NULL, j->a, j->b, j->c) != NULL;
        failures += base64_decode("abcde", &n) != NULL;
        failures += tea_decrypt(j->plain, 12, key, &n) != NULL;
    }
    if (round % 64 == 0) failures += library_main() != 0;
    return failures;
}

typedef struct {
    unsigned rounds;
    long failures;
    fake_env env;
} worker;

static void *work(void *arg) {
    worker *w = arg;
    make_env(&w->env);
    JNIEnv env = &w->env.functions;
    for (unsigned r = 0; r < w->rounds; ++r) w->failures += round_fails(&env, r);
    return NULL;
}

int main(int argc, char **argv) {
    const unsigned rounds = argc > 1 ? (unsigned)strtoul(argv[1], NULL, 10) : 2000;

    /* The test's own main hides the library's; take that one by name. */
    void *lib = dlopen(TEA_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    library_main = lib == NULL ? NULL : (int (*)(void))dlsym(lib, "main");
    if (library_main == NULL || (void *)library_main == (void *)main) {
        fprintf(stderr, "FAIL: cannot find the library's main\n");
        return 1;
    }
    /* main prints its round trip on every call; keep it out of the log. */
    if (freopen("/dev/null", "w", stdout) == NULL) return 1;

    fake_env setup;
    make_env(&setup);
    JNIEnv env = &setup.functions;
    for (size_t i = 0; i < JOBS; ++i) {
        tea_secret(answer_keys[i], jobs[i].a, jobs[i].b, jobs[i].c);
        if (!run_job(&jobs[i], &env, answer_keys[i], &answers[i])) {
            fprintf(stderr, "FAIL: job %zu fails before any thread starts\n", i);
            return 1;
        }
    }

    worker workers[THREADS];
    pthread_t threads[THREADS];
    for (int t = 0; t < THREADS; ++t) {
        workers[t] = (worker){.rounds = rounds};
        if (pthread_create(&threads[t], NULL, work, &workers[t]) != 0) return 1;
    }
    long failures = 0, unbalanced = 0;
    for (int t = 0; t < THREADS; ++t) {
        pthread_join(threads[t], NULL);
        failures += workers[t].failures;
        unbalanced += workers[t].env.gets != workers[t].env.releases;
    }
    for (size_t i = 0; i < JOBS; ++i) free_results(&answers[i]);
    dlclose(lib);

    fprintf(stderr,
            "%d threads x %u rounds: %ld wrong results, %ld threads with unreleased characters\n",
            THREADS, rounds, failures, unbalanced);
    return failures == 0 && unbalanced == 0 ? 0 : 1;
}
