// Every inner form of the codec against its plain form on the same input:
// the TEA block loops (plain, interleaved, AVX2 and AVX-512 where the CPU has
// them, and the one chosen at load) in both directions, and the Base64 loops
// (plain, short, AVX2, AVX-512, chosen) on the input as data and as text. The
// exported functions see only the chosen form; this target reaches all of them.
//
// Input: 16 key bytes, then the data. The TEA loops take the data's whole
// blocks; the decoders take the data's longest prefix of a length divisible by 4.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tea_paths.h"

namespace {

using bytes = std::vector<uint8_t>;

const bool cpu_has_avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

const bool cpu_has_avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}();

void require(bool ok) {
    if (!ok) std::abort();
}

void check_blocks(const bytes &data, const tea_paths::tea_key &k) {
    const uint64_t blocks = data.size() / 8;
    bytes cipher(blocks * 8), plain(blocks * 8);
    tea_paths::encipher_plain(data.data(), cipher.data(), blocks, k);
    tea_paths::decipher_plain(data.data(), plain.data(), blocks, k);
    struct form {
        tea_paths::block_path encipher, decipher;
        bool usable;
    };
    const form forms[] = {
        {tea_paths::encipher_interleaved, tea_paths::decipher_interleaved, true},
        {tea_paths::encipher_avx2, tea_paths::decipher_avx2, cpu_has_avx2},
        {tea_paths::encipher_avx512, tea_paths::decipher_avx512, cpu_has_avx512},
        {tea_paths::encipher, tea_paths::decipher, true},
    };
    for (const auto &f : forms) {
        if (!f.usable) continue;
        bytes out(blocks * 8);
        f.encipher(data.data(), out.data(), blocks, k);
        require(out == cipher);
        f.decipher(data.data(), out.data(), blocks, k);
        require(out == plain);
        out.assign(data.begin(), data.begin() + static_cast<long>(blocks * 8));
        f.decipher(cipher.data(), out.data(), blocks, k);
        require(out == bytes(data.begin(), data.begin() + static_cast<long>(blocks * 8)));
    }
}

void check_text(const bytes &data) {
    const uint64_t text_len = (data.size() + 2) / 3 * 4;
    std::vector<char> expected(text_len), got(text_len);
    require(tea_paths::base64_encode_plain(data.data(), data.size(), expected.data()) == text_len);
    const tea_paths::encode_path encoders[] = {tea_paths::base64_encode_short,
                                               cpu_has_avx2 ? tea_paths::base64_encode_avx2 : nullptr,
                                               cpu_has_avx512 ? tea_paths::base64_encode_avx512 : nullptr,
                                               tea_paths::base64_encode_into};
    for (auto encode : encoders) {
        if (encode == nullptr) continue;
        require(encode(data.data(), data.size(), got.data()) == text_len);
        require(got == expected);
    }

    // The data read as text: every byte but NUL can reach the decoder.
    std::vector<char> text(data.begin(), data.begin() + static_cast<long>(data.size() / 4 * 4));
    for (auto &ch : text) {
        if (ch == '\0') ch = '=';
    }
    const uint64_t size = tea_paths::base64_decoded_size(text.data(), text.size());
    bytes plain(size), out(size);
    require(tea_paths::base64_decode_plain(text.data(), text.size(), plain.data()) == size);
    const tea_paths::decode_path decoders[] = {tea_paths::base64_decode_short,
                                               cpu_has_avx2 ? tea_paths::base64_decode_avx2 : nullptr,
                                               cpu_has_avx512 ? tea_paths::base64_decode_avx512 : nullptr,
                                               tea_paths::base64_decode_into};
    for (auto decode : decoders) {
        if (decode == nullptr) continue;
        require(decode(text.data(), text.size(), out.data()) == size);
        require(out == plain);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    if (size < 16) return 0;
    const tea_paths::tea_key k = tea_paths::key_from_bytes(input);
    const bytes data(input + 16, input + size);
    check_blocks(data, k);
    check_text(data);
    return 0;
}
