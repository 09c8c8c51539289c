// A JNIEnv without a Java virtual machine, for driving the native methods
// from C++ tests. It implements only the six JNI functions the binding may
// use (GetStringUTFChars, ReleaseStringUTFChars, GetStringLength,
// NewStringUTF, NewByteArray and SetByteArrayRegion); any other function
// aborts the process, naming its slot in the function table.
//
// Like a real virtual machine, a failing GetStringUTFChars, NewStringUTF or
// NewByteArray leaves an OutOfMemoryError pending, and while it is pending
// only ReleaseStringUTFChars may be called; anything else aborts. Misuse that
// a real virtual machine would punish (releasing characters twice, or ones it
// never gave out, writing outside an array, asking for an is-copy flag)
// aborts too.
//
// Each Get hands out a fresh heap copy of the characters and each Release
// frees it, so a sanitizer build catches a read after the release. The
// environment allocates only through operator new, which the heap-failure
// injector (alloc_failure.h) never sees.
//
// One environment serves one thread.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace fake_jni {

class environment {
public:
    environment();
    ~environment();
    environment(const environment &) = delete;
    environment &operator=(const environment &) = delete;

    // The environment to pass to a native method.
    JNIEnv *env() { return &env_; }

    // A Java string whose modified UTF-8 form is these bytes. It lives as
    // long as the environment.
    jstring string(const std::string &modified_utf8);
    // A Java string whose modified UTF-8 form is the NUL-terminated text at
    // chars, which GetStringUTFChars hands out as it is, without a copy: for
    // texts too big to copy. The caller gives the string's UTF-16 units for
    // GetStringLength, as counting gigabytes would cost more than the call
    // under test. The text must outlive the environment, and is never cut.
    jstring borrowed_string(const char *chars, std::size_t utf16_units);

    // While set, every call of that function fails: it returns null and
    // leaves an OutOfMemoryError pending.
    bool fail_get_string_utf_chars = false;
    bool fail_new_string_utf = false;
    bool fail_new_byte_array = false;

    // While below a string's length, GetStringUTFChars plays JDK 17 with a
    // text past 2^31 - 2 bytes: it hands out only the longest start of
    // whole characters that fits in this many bytes. GetStringLength still
    // counts every UTF-16 unit of the string.
    std::size_t truncate_utf_chars_at = SIZE_MAX;

    // Calls of any of the six functions so far.
    int calls() const { return calls_; }
    // GetStringUTFChars calls on s that gave characters, and
    // ReleaseStringUTFChars calls on s.
    int gets(jstring s) const;
    int releases(jstring s) const;
    // Characters handed out and not yet released, over all strings.
    int chars_outstanding() const;

    bool exception_pending() const { return exception_pending_; }

    // The text of every NewStringUTF call, in order, failed calls included.
    const std::vector<std::string> &new_string_utf_texts() const { return new_string_texts_; }
    // The bytes of every SetByteArrayRegion call, in order.
    const std::vector<std::vector<uint8_t>> &set_byte_array_region_bytes() const {
        return region_bytes_;
    }

    // The text of a string made by string() or NewStringUTF.
    std::string text(jstring s) const;
    // The contents of an array made by NewByteArray.
    std::vector<uint8_t> bytes(jbyteArray a) const;

    struct object;

private:
    friend struct table_functions;
    object &find(jobject handle) const;
    object &make();

    JNINativeInterface_ table_;
    JNIEnv env_;
    std::unordered_map<const void *, std::unique_ptr<object>> objects_;
    int calls_ = 0;
    bool exception_pending_ = false;
    std::vector<std::string> new_string_texts_;
    std::vector<std::vector<uint8_t>> region_bytes_;
};

}  // namespace fake_jni
