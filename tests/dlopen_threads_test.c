/*
 * Many threads dlopen the library at the same moment, as the first use of a
 * JVM's threads or a plugin host's may, and each calls it at once. One of
 * them runs the library's load-time choice of forms; the others must find
 * that choice complete, whichever dlopen returned first. Built with
 * -DTEA_SANITIZE=thread, ThreadSanitizer reports a choice that reaches the
 * callers by no order it can see.
 *
 * The texts are long enough to reach the chosen forms rather than the short
 * ones, and each thread's results must equal the reference the main thread
 * computes afterwards.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define THREADS 64
#define PLAIN_LEN 200

typedef uint8_t *(*cipher_fn)(const uint8_t *, uint64_t, const uint8_t *, uint64_t *);
typedef char *(*encode_fn)(const uint8_t *, uint64_t, uint64_t *);

typedef struct {
    void *library;
    uint8_t *cipher;
    uint64_t cipher_len;
    char *text;
    uint64_t text_len;
    const char *failure;
} result;

static pthread_barrier_t start;
static uint8_t plain[PLAIN_LEN];
static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

/* The library stays open until every thread is done, so that all of them
 * meet the one load. */
static void run(result *r) {
    void *lib = dlopen(TEA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    r->library = lib;
    if (lib == NULL) {
        r->failure = "dlopen failed";
        return;
    }
    cipher_fn encrypt = (cipher_fn)dlsym(lib, "tea_encrypt");
    encode_fn encode = (encode_fn)dlsym(lib, "base64_encode");
    if (encrypt == NULL || encode == NULL) {
        r->failure = "missing symbol";
    } else {
        r->cipher = encrypt(plain, PLAIN_LEN, key, &r->cipher_len);
        r->text = r->cipher == NULL ? NULL : encode(r->cipher, r->cipher_len, &r->text_len);
        if (r->text == NULL) r->failure = "a call returned null";
    }
}

static void *thread_main(void *arg) {
    pthread_barrier_wait(&start);
    run(arg);
    return NULL;
}

int main(void) {
    for (size_t i = 0; i < PLAIN_LEN; ++i) plain[i] = (uint8_t)(i * 37 + 11);

    pthread_t threads[THREADS];
    result results[THREADS];
    memset(results, 0, sizeof results);
    pthread_barrier_init(&start, NULL, THREADS);
    for (int t = 0; t < THREADS; ++t) {
        if (pthread_create(&threads[t], NULL, thread_main, &results[t]) != 0) {
            fprintf(stderr, "FAIL: pthread_create\n");
            return 1;
        }
    }
    for (int t = 0; t < THREADS; ++t) pthread_join(threads[t], NULL);
    pthread_barrier_destroy(&start);

    result reference;
    memset(&reference, 0, sizeof reference);
    run(&reference);
    if (reference.failure != NULL) {
        fprintf(stderr, "FAIL: the reference run: %s\n", reference.failure);
        return 1;
    }
    int wrong = 0;
    for (int t = 0; t < THREADS; ++t) {
        const result *r = &results[t];
        if (r->failure != NULL) {
            fprintf(stderr, "FAIL: thread %d: %s\n", t, r->failure);
            wrong++;
        } else if (r->cipher_len != reference.cipher_len ||
                   memcmp(r->cipher, reference.cipher, (size_t)r->cipher_len) != 0 ||
                   strcmp(r->text, reference.text) != 0) {
            fprintf(stderr, "FAIL: thread %d: results differ from the reference\n", t);
            wrong++;
        }
        free(r->cipher);
        free(r->text);
        if (r->library != NULL) dlclose(r->library);
    }
    free(reference.cipher);
    free(reference.text);
    dlclose(reference.library);
    fprintf(stderr, "%d threads loading the library at once: %d wrong\n", THREADS, wrong);
    return wrong == 0 ? 0 : 1;
}
