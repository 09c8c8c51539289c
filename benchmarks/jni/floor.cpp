// The floor of a native call: the same signatures and the same JNI calls as
// the library's methods (get the characters, ask the string's length to see
// that none were held back, release them, make the result) with no codec
// work in between. The library's cost over this floor is what
// its own code adds.
#include <jni.h>

namespace {

const char floor_token[] = "iOL/yMowdBE=";
const jbyte floor_plain[8] = {0, 0, 0, 42, 0, 0, 0, 0};

jstring token_call(JNIEnv *env, jstring text) {
    if (text == nullptr) return nullptr;
    const char *chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) return nullptr;
    env->GetStringLength(text);
    env->ReleaseStringUTFChars(text, chars);
    return env->NewStringUTF(floor_token);
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_bench_FloorJni_encrypt(JNIEnv *env, jclass, jstring number, jint,
                                                      jint, jint) {
    return token_call(env, number);
}

JNIEXPORT jstring JNICALL Java_bench_FloorJni_encryptForHex(JNIEnv *env, jclass, jstring hex, jint,
                                                            jint, jint) {
    return token_call(env, hex);
}

JNIEXPORT jbyteArray JNICALL Java_bench_FloorJni_decrypt(JNIEnv *env, jclass, jstring token, jint,
                                                         jint, jint) {
    if (token == nullptr) return nullptr;
    const char *chars = env->GetStringUTFChars(token, nullptr);
    if (chars == nullptr) return nullptr;
    env->GetStringLength(token);
    env->ReleaseStringUTFChars(token, chars);
    jbyteArray array = env->NewByteArray(8);
    if (array == nullptr) return nullptr;
    env->SetByteArrayRegion(array, 0, 8, floor_plain);
    return array;
}

}  // extern "C"
