/*
 * Backs a JNIEnv pointer with a function table whose slots all abort at first, then puts working
 * functions into six of them. A call through the table reaches a static function, which gets its
 * environment from reserved0, counts the call, looks the handle up in objects_ and works on the
 * object it finds. A handle is the address of its object, so make() and find() rest on the same
 * key. The accessors for the tests read the same objects without adding to the count. Once a
 * failure sets exception_pending_, nothing here clears it.
 */
#include "fake_jni_env.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fake_jni {

// Stands for a string or an array, told apart by is_array. An array uses bytes; a string uses
// text, unless borrowed is set, which then takes its place.
struct environment::object {
    bool is_array = false;
    std::string text;
    std::vector<uint8_t> bytes;
    // One entry per copy still out. The characters sit behind a pointer, so their address holds
    // when the vector grows.
    std::vector<std::unique_ptr<char[]>> chars_out;
    const char *borrowed = nullptr;
    std::size_t borrowed_units = 0;
    // Every Get of a borrowed string gives the same pointer, so a count does the work of
    // chars_out.
    int borrowed_out = 0;
    int gets = 0;
    int releases = 0;
};

namespace {

[[noreturn]] void die(const char *why) {
    std::fprintf(stderr, "fake JNIEnv: %s\n", why);
    std::abort();
}

constexpr std::size_t slot_count = sizeof(JNINativeInterface_) / sizeof(void *);

// A plain function pointer carries no data, so the slot number has to be part of the function
// itself: one instantiation per slot.
template <std::size_t Slot>
void unexpected_function() {
    std::fprintf(stderr, "fake JNIEnv: the binding called the JNI function in slot %zu\n", Slot);
    std::abort();
}

template <std::size_t... Slots>
void fill_with_traps(JNINativeInterface_ &table, std::index_sequence<Slots...>) {
    // The pack expands in order, so traps[i] reports slot i.
    void (*const traps[])() = {&unexpected_function<Slots>...};
    static_assert(sizeof traps == sizeof table, "one trap per slot");
    std::memcpy(&table, traps, sizeof table);
}

}  // namespace

// The table's functions, with access to the environment's insides. The
// environment's address travels in the table's first reserved slot.
struct table_functions {
    static environment &of(JNIEnv *env) {
        auto &self = *static_cast<environment *>(env->functions->reserved0);
        // Counted before any check, so a call that is set to fail counts too.
        ++self.calls_;
        return self;
    }

    static void must_have_no_exception(const environment &self, const char *function) {
        if (self.exception_pending_) {
            std::fprintf(stderr, "fake JNIEnv: %s called with an exception pending\n", function);
            std::abort();
        }
    }

    static const char *get_string_utf_chars(JNIEnv *env, jstring str, jboolean *is_copy) {
        environment &self = of(env);
        must_have_no_exception(self, "GetStringUTFChars");
        if (is_copy != nullptr) die("GetStringUTFChars asked for an is-copy flag");
        environment::object &s = self.find(str);
        if (s.is_array) die("GetStringUTFChars on an array");
        if (self.fail_get_string_utf_chars) {
            self.exception_pending_ = true;
            return nullptr;
        }
        ++s.gets;
        if (s.borrowed != nullptr) {
            if (self.truncate_utf_chars_at != SIZE_MAX) die("truncating a borrowed string");
            ++s.borrowed_out;
            return s.borrowed;
        }
        std::size_t size = s.text.size();
        // With "a" followed by the bytes C3 A9 and a limit of 2, the byte at index 2 is A9, a
        // continuation, so size drops to 1; C3 there starts a character, and only "a" is handed
        // out.
        if (self.truncate_utf_chars_at < size) {
            // Back to the start of the character that does not fit.
            size = self.truncate_utf_chars_at;
            while (size > 0 && (static_cast<uint8_t>(s.text[size]) & 0xC0) == 0x80) --size;
        }
        std::unique_ptr<char[]> copy(new char[size + 1]);
        std::memcpy(copy.get(), s.text.data(), size);
        copy[size] = '\0';
        s.chars_out.push_back(std::move(copy));
        return s.chars_out.back().get();
    }

    // Matches by address, not by content: equal characters at another address are refused. There
    // is no check for a pending exception, as cleanup has to work after a failure.
    static void release_string_utf_chars(JNIEnv *env, jstring str, const char *chars) {
        environment &self = of(env);
        environment::object &s = self.find(str);
        if (s.borrowed != nullptr && chars == s.borrowed && s.borrowed_out > 0) {
            --s.borrowed_out;
            ++s.releases;
            return;
        }
        const auto given =
            std::find_if(s.chars_out.begin(), s.chars_out.end(),
                         [chars](const std::unique_ptr<char[]> &c) { return c.get() == chars; });
        if (given == s.chars_out.end())
            die("ReleaseStringUTFChars of characters this string does not have out");
        // Erasing frees the copy and takes it off the list that a second release would search.
        s.chars_out.erase(given);
        ++s.releases;
    }

    static jsize get_string_length(JNIEnv *env, jstring str) {
        environment &self = of(env);
        must_have_no_exception(self, "GetStringLength");
        environment::object &s = self.find(str);
        if (s.is_array) die("GetStringLength on an array");
        // Every byte that does not continue a sequence starts one UTF-16 unit.
        const std::size_t units =
            s.borrowed != nullptr
                ? s.borrowed_units
                : static_cast<std::size_t>(std::count_if(s.text.begin(), s.text.end(), [](char c) {
                      // C3 A9 counts as one unit. A character beyond U+FFFF is two three-byte
                      // sequences in modified UTF-8 and counts as two, like its surrogate pair.
                      return (static_cast<uint8_t>(c) & 0xC0) != 0x80;
                  }));
        if (units > INT32_MAX) die("GetStringLength of more units than a Java string holds");
        return static_cast<jsize>(units);
    }

    static jstring new_string_utf(JNIEnv *env, const char *utf) {
        environment &self = of(env);
        must_have_no_exception(self, "NewStringUTF");
        if (utf == nullptr) die("NewStringUTF of a null pointer");
        self.new_string_texts_.emplace_back(utf);
        if (self.fail_new_string_utf) {
            self.exception_pending_ = true;
            return nullptr;
        }
        environment::object &s = self.make();
        s.text = utf;
        return reinterpret_cast<jstring>(&s);
    }

    static jbyteArray new_byte_array(JNIEnv *env, jsize len) {
        environment &self = of(env);
        must_have_no_exception(self, "NewByteArray");
        if (len < 0) die("NewByteArray of a negative length");
        if (self.fail_new_byte_array) {
            self.exception_pending_ = true;
            return nullptr;
        }
        environment::object &a = self.make();
        a.is_array = true;
        a.bytes.assign(static_cast<std::size_t>(len), 0);
        return reinterpret_cast<jbyteArray>(&a);
    }

    static void set_byte_array_region(JNIEnv *env, jbyteArray array, jsize start, jsize len,
                                      const jbyte *buf) {
        environment &self = of(env);
        must_have_no_exception(self, "SetByteArrayRegion");
        environment::object &a = self.find(array);
        if (!a.is_array) die("SetByteArrayRegion on a string");
        // The signs are tested first, since a negative jsize would become a huge size_t. The sum
        // is taken in size_t, where it cannot overflow. In an array of 8, start 6 with len 2
        // passes and len 3 aborts.
        if (start < 0 || len < 0 ||
            static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > a.bytes.size())
            die("SetByteArrayRegion outside the array");
        if (len > 0 && buf == nullptr) die("SetByteArrayRegion from a null buffer");
        const auto *from = reinterpret_cast<const uint8_t *>(buf);
        // Kept apart from the array, so a later write over the same region does not hide what this
        // call sent.
        self.region_bytes_.emplace_back(from, from + len);
        std::copy(from, from + len, a.bytes.begin() + start);
    }
};

environment::environment() : table_{}, env_{} {
    // Must come first: it overwrites the whole table, reserved0 included.
    fill_with_traps(table_, std::make_index_sequence<slot_count>{});
    table_.reserved0 = this;
    table_.GetStringUTFChars = &table_functions::get_string_utf_chars;
    table_.ReleaseStringUTFChars = &table_functions::release_string_utf_chars;
    table_.GetStringLength = &table_functions::get_string_length;
    table_.NewStringUTF = &table_functions::new_string_utf;
    table_.NewByteArray = &table_functions::new_byte_array;
    table_.SetByteArrayRegion = &table_functions::set_byte_array_region;
    env_.functions = &table_;
}

// Defined here because destroying objects_ needs the complete object type, which the header only
// declares.
environment::~environment() = default;

environment::object &environment::make() {
    auto o = std::make_unique<object>();
    object &made = *o;
    // std::move is only a cast, so o.get() still gives the address in whichever order the
    // arguments are evaluated.
    objects_.emplace(o.get(), std::move(o));
    return made;
}

// Looks the address up without reading through it, so a null or foreign handle ends in a message.
environment::object &environment::find(jobject handle) const {
    const auto found = objects_.find(handle);
    if (found == objects_.end())
        die(handle == nullptr ? "null object handed to a JNI function"
                              : "unknown object handed to a JNI function");
    return *found->second;
}

jstring environment::string(const std::string &modified_utf8) {
    object &s = make();
    s.text = modified_utf8;
    return reinterpret_cast<jstring>(&s);
}

jstring environment::borrowed_string(const char *chars, std::size_t utf16_units) {
    object &s = make();
    s.borrowed = chars;
    s.borrowed_units = utf16_units;
    return reinterpret_cast<jstring>(&s);
}

int environment::gets(jstring s) const {
    return find(s).gets;
}
int environment::releases(jstring s) const {
    return find(s).releases;
}

int environment::chars_outstanding() const {
    int n = 0;
    for (const auto &o : objects_)
        n += static_cast<int>(o.second->chars_out.size()) + o.second->borrowed_out;
    return n;
}

std::string environment::text(jstring s) const {
    const object &o = find(s);
    if (o.is_array) die("text() of an array");
    // Gives the full text even when truncate_utf_chars_at shortens what GetStringUTFChars hands
    // out.
    return o.borrowed != nullptr ? std::string(o.borrowed) : o.text;
}

std::vector<uint8_t> environment::bytes(jbyteArray a) const {
    const object &o = find(a);
    if (!o.is_array) die("bytes() of a string");
    return o.bytes;
}

}  // namespace fake_jni
