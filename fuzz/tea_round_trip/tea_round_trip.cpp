// tea_encrypt then tea_decrypt under a key taken from the input: the input
// comes back followed by its padding zeros. Both directions are also checked
// block by block against the reference TEA, so that a fast path that
// is wrong in both directions alike cannot pass, and tea_decrypt is given
// the raw input as cipher text of any length.
//
// Input: one mode byte, then either 16 key bytes (mode even) or three key
// words for tea_secret (mode odd; all zero selects the default key), then the
// plain text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reference_model.h"
#include "tea_codec.h"

namespace {

using reference::be32;

bool same(const uint8_t *got, uint64_t n, const std::vector<uint8_t> &want) {
    return got != nullptr && n == want.size() && (n == 0 || std::memcmp(got, want.data(), n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const bool from_words = data[0] & 1;
    const size_t key_bytes = from_words ? 12 : 16;
    if (size < 1 + key_bytes) return 0;
    uint8_t key[16];
    if (from_words) {
        const auto word = [&](int i) { return static_cast<int32_t>(be32(data + 1 + 4 * i)); };
        tea_secret(key, word(0), word(1), word(2));
        if ((word(0) | word(1) | word(2)) != 0 &&
            (std::memcmp(key, data + 1, 12) != 0 || be32(key + 12) != 0)) {
            std::abort();
        }
    } else {
        std::memcpy(key, data + 1, 16);
    }
    const uint8_t *plain = data + 1 + key_bytes;
    const size_t plain_len = size - 1 - key_bytes;

    std::vector<uint8_t> padded(plain, plain + plain_len);
    padded.resize((plain_len + 7) / 8 * 8, 0);
    const std::vector<uint8_t> cipher = reference::tea(padded, key, true);

    uint64_t n = 0;
    uint8_t *got = tea_encrypt(plain, plain_len, key, &n);
    if (!same(got, n, cipher)) std::abort();
    uint64_t back_len = 0;
    uint8_t *back = tea_decrypt(got, n, key, &back_len);
    if (!same(back, back_len, padded)) std::abort();
    std::free(got);
    std::free(back);

    // The plain text taken as cipher text: whole blocks decipher, anything
    // else is refused with a zero length.
    uint64_t raw_len = 99;
    uint8_t *raw = tea_decrypt(plain, plain_len, key, &raw_len);
    if (plain_len % 8 != 0) {
        if (raw != nullptr || raw_len != 0) std::abort();
        return 0;
    }
    if (!same(raw, raw_len,
              reference::tea(std::vector<uint8_t>(plain, plain + plain_len), key, false)))
        std::abort();
    std::free(raw);
    return 0;
}
