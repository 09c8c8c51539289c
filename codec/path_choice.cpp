// Picks the codec's forms for this CPU once, while the library is loaded,
// before any caller can reach it: AVX-512 where the CPU and the OS allow it,
// else AVX2. Until then (and on a CPU without either) the portable forms
// stand in, so every call finds a complete, valid choice.
#include "tea_paths.h"

namespace tea_paths {

namespace {

chosen_paths choice = {encipher_interleaved, decipher_interleaved, base64_encode_plain,
                       base64_decode_plain, "portable"};

__attribute__((constructor)) void choose_paths() {
    __builtin_cpu_init();
    if (avx512_usable()) {
        choice = {encipher_avx512, decipher_avx512, base64_encode_avx512, base64_decode_avx512, "AVX-512"};
    } else if (__builtin_cpu_supports("avx2")) {
        choice = {encipher_avx2, decipher_avx2, base64_encode_avx2, base64_decode_avx2, "AVX2"};
    }
}

// Fewer blocks than one vector group gain nothing from the AVX2 form, which
// would hand them to the interleaved one anyway; the AVX-512 form costs one
// 16-lane chain whatever the count, which is what the interleaved loop takes
// for five or six blocks (about 195 ns on Zen 5).
constexpr uint64_t vector_blocks = 8;

}  // namespace

const chosen_paths &chosen() { return choice; }

void encipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    if (blocks < vector_blocks) return encipher_interleaved(src, dst, blocks, k);
    choice.encipher(src, dst, blocks, k);
}

void decipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    if (blocks < vector_blocks) return decipher_interleaved(src, dst, blocks, k);
    choice.decipher(src, dst, blocks, k);
}

}  // namespace tea_paths
