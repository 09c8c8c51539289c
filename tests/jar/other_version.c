// Stands in for another version of the library under the same name: it has
// the native method, but its encrypt gives another token, so only the
// loader's known-answer check can turn it away.
#include <jni.h>
JNIEXPORT jstring JNICALL Java_com_tovi_mervon_receiver_common_utils_Base64TeaJniUtils_encrypt(
    JNIEnv *env, jclass cls, jstring number, jint a, jint b, jint c) {
    (void)cls;
    (void)number;
    (void)a;
    (void)b;
    (void)c;
    return (*env)->NewStringUTF(env, "AAAAAAAAAAA=");
}
