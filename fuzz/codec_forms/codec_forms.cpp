// Every form in the codec's tables against the plain form on the same input:
// the TEA block forms in both directions, the Base64 encoders on the input as
// data and the decoders on it as text, each where this CPU runs it, and the
// entries that pick among them. The exported functions see only the chosen
// forms; this target reaches all of them.
//
// Input: 16 key bytes, then the data. The TEA forms take the data's whole
// blocks; the decoders take the data's longest prefix of a length divisible by 4.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "form_tables.h"

namespace {

using bytes = std::vector<uint8_t>;

void require(bool ok) {
    if (!ok) std::abort();
}

void check_blocks(const bytes &data, const tea_codec::tea_key &k) {
    const uint64_t blocks = data.size() / 8;
    const bytes whole(data.begin(), data.begin() + static_cast<long>(blocks * 8));
    bytes cipher(blocks * 8), plain(blocks * 8);
    tea_codec::encipher_plain(whole.data(), cipher.data(), blocks, k);
    tea_codec::decipher_plain(whole.data(), plain.data(), blocks, k);
    const auto check = [&](tea_codec::block_fn encipher, tea_codec::block_fn decipher) {
        bytes out(blocks * 8);
        encipher(whole.data(), out.data(), blocks, k);
        require(out == cipher);
        decipher(whole.data(), out.data(), blocks, k);
        require(out == plain);
        decipher(cipher.data(), out.data(), blocks, k);
        require(out == whole);
    };
    for (const auto &form : tea_codec::block_forms) {
        if (tea_codec::runs_here(form)) check(form.encipher, form.decipher);
    }
    check(tea_codec::encipher, tea_codec::decipher);
}

void check_text(const bytes &data) {
    const uint64_t text_len = (data.size() + 2) / 3 * 4;
    std::vector<char> expected(text_len), got(text_len);
    require(tea_codec::base64_encode_plain(data.data(), data.size(), expected.data()) == text_len);
    const auto check_encode = [&](tea_codec::encode_fn encode) {
        require(encode(data.data(), data.size(), got.data()) == text_len);
        require(got == expected);
    };
    for (const auto &form : tea_codec::encode_forms) {
        if (tea_codec::runs_here(form)) check_encode(form.encode);
    }
    check_encode(tea_codec::base64_encode_into);

    // The data read as text: every byte but NUL can reach the decoder.
    std::vector<char> text(data.begin(), data.begin() + static_cast<long>(data.size() / 4 * 4));
    for (auto &ch : text) {
        if (ch == '\0') ch = '=';
    }
    const uint64_t size = tea_codec::base64_decoded_size(text.data(), text.size());
    bytes plain(size), out(size);
    require(tea_codec::base64_decode_plain(text.data(), text.size(), plain.data()) == size);
    const auto check_decode = [&](tea_codec::decode_fn decode) {
        require(decode(text.data(), text.size(), out.data()) == size);
        require(out == plain);
    };
    for (const auto &form : tea_codec::decode_forms) {
        if (tea_codec::runs_here(form)) check_decode(form.decode);
    }
    check_decode(tea_codec::base64_decode_into);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    if (size < 16) return 0;
    const tea_codec::tea_key k = tea_codec::key_from_bytes(input);
    const bytes data(input + 16, input + size);
    check_blocks(data, k);
    check_text(data);
    return 0;
}
