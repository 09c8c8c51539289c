// The tables of forms and the choice among them. The choice is made once,
// while the library is loaded and before any caller can reach it; until then
// (and on a CPU that offers nothing more) the portable forms stand in, so
// every call finds a complete, valid choice.
#include <atomic>
#include <iterator>

#include "forms.h"
#ifdef TEA_CODEC_X86
#include "arch/x86/x86_forms.h"
#endif

namespace tea_codec {

namespace {

// Best first for long runs: each family's choice is the first row whose
// needs this CPU meets, and every table ends in forms that every target
// runs. A new form for an instruction set already known takes four edits:
// its file under arch/<set>/, its declarations in that folder's header, the
// file in codec/CMakeLists.txt, and its row here (docs/architecture.md).
constexpr block_form block_form_rows[] = {
#ifdef TEA_CODEC_X86
    {"avx512", encipher_avx512, decipher_avx512, cpu_x86_avx512_vbmi},
    {"avx2", encipher_avx2, decipher_avx2, cpu_x86_avx2},
#endif
    {"interleaved", encipher_interleaved, decipher_interleaved, 0},
    {"plain", encipher_plain, decipher_plain, 0},
};

// The short forms serve short texts through the entries below; long texts
// keep the plain form where no vector form runs.
constexpr encode_form encode_form_rows[] = {
#ifdef TEA_CODEC_X86
    {"avx512", base64_encode_avx512, cpu_x86_avx512_vbmi},
    {"avx2", base64_encode_avx2, cpu_x86_avx2},
#endif
    {"plain", base64_encode_plain, 0},
    {"short", base64_encode_short, 0},
};

constexpr decode_form decode_form_rows[] = {
#ifdef TEA_CODEC_X86
    {"avx512", base64_decode_avx512, cpu_x86_avx512_vbmi},
    {"avx2", base64_decode_avx2, cpu_x86_avx2},
#endif
    {"plain", base64_decode_plain, 0},
    {"short", base64_decode_short, 0},
};

template <typename Form, size_t N>
constexpr const Form &first_that_runs(const Form (&rows)[N], cpu_feature_set found) {
    for (const Form &row : rows) {
        if ((row.needs & ~found) == 0) return row;
    }
    return rows[N - 1];
}

template <typename Form, size_t N>
constexpr bool last_runs_everywhere(const Form (&rows)[N]) {
    return rows[N - 1].needs == 0;
}
static_assert(last_runs_everywhere(block_form_rows) && last_runs_everywhere(encode_form_rows) &&
                  last_runs_everywhere(decode_form_rows),
              "every table ends in a form that every target runs");

cpu_feature_set detect_cpu_features() {
#ifdef TEA_CODEC_X86
    return x86_cpu_features();
#else
    return 0;
#endif
}

struct load_time_choice {
    cpu_feature_set features;
    chosen_forms forms;
};

constexpr load_time_choice portable_choice = {0,
                                              {first_that_runs(block_form_rows, 0),
                                               first_that_runs(encode_form_rows, 0),
                                               first_that_runs(decode_form_rows, 0)}};

// Written once by choose_forms and then published through `current`. The
// loader runs choose_forms under its own lock before any dlopen of the
// library returns, but that lock is the loader's private one: the release
// and acquire below are what order the choice before the calls of a thread
// that found the library already loaded, for the compiler and for tools that
// check the order (ThreadSanitizer).
load_time_choice choice_made_at_load;
std::atomic<const load_time_choice *> current{&portable_choice};

__attribute__((constructor)) void choose_forms() {
    const cpu_feature_set found = detect_cpu_features();
    choice_made_at_load = {found,
                           {first_that_runs(block_form_rows, found),
                            first_that_runs(encode_form_rows, found),
                            first_that_runs(decode_form_rows, found)}};
    current.store(&choice_made_at_load, std::memory_order_release);
}

const load_time_choice &choice() {
    return *current.load(std::memory_order_acquire);
}

// Fewer blocks than one vector group gain nothing from a vector form: the
// AVX2 one would hand them to the interleaved one anyway, and the AVX-512 one
// costs one 16-lane chain whatever the count, which is what the interleaved
// form takes for five or six blocks (benchmarks/README.md).
constexpr uint64_t vector_blocks = 8;

// Below these lengths the vector forms would not run their loop once.
constexpr uint64_t short_data = 28;
constexpr uint64_t short_text = 36;

}  // namespace

const form_table<block_form> block_forms = {block_form_rows, std::size(block_form_rows)};
const form_table<encode_form> encode_forms = {encode_form_rows, std::size(encode_form_rows)};
const form_table<decode_form> decode_forms = {decode_form_rows, std::size(decode_form_rows)};

cpu_feature_set cpu_features_found() {
    return choice().features;
}

const chosen_forms &chosen() {
    return choice().forms;
}

void encipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    if (blocks < vector_blocks) return encipher_interleaved(src, dst, blocks, k);
    choice().forms.block.encipher(src, dst, blocks, k);
}

void decipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    if (blocks < vector_blocks) return decipher_interleaved(src, dst, blocks, k);
    choice().forms.block.decipher(src, dst, blocks, k);
}

uint64_t base64_encode_into(const uint8_t *data, uint64_t len, char *text) {
    if (len < short_data) return base64_encode_short(data, len, text);
    return choice().forms.encode.encode(data, len, text);
}

uint64_t base64_decode_into(const char *text, uint64_t n, uint8_t *out) {
    if (n < short_text) return base64_decode_short(text, n, out);
    return choice().forms.decode.decode(text, n, out);
}

}  // namespace tea_codec
