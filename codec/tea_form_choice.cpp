// The TEA block forms and the choice among them (form_choice.h).
#include <iterator>

#include "form_choice.h"
#include "form_tables.h"
#include "forms.h"
#ifdef TEA_CODEC_X86
#include "arch/x86/x86_forms.h"
#endif

namespace tea_codec {

namespace {

// A new form for an instruction set already known takes four edits: its
// file under arch/<set>/, its declarations in that folder's header, the
// file in codec/CMakeLists.txt, and its row here (docs/architecture.md).
constexpr block_form block_form_rows[] = {
#ifdef TEA_CODEC_X86
    {"avx512", encipher_avx512, decipher_avx512, cpu_x86_avx512_vbmi},
    {"avx2", encipher_avx2, decipher_avx2, cpu_x86_avx2},
#endif
    {"interleaved", encipher_interleaved, decipher_interleaved, 0},
    {"plain", encipher_plain, decipher_plain, 0},
};
static_assert(last_runs_everywhere(block_form_rows),
              "the table ends in a form that every target runs");

load_time_choice block_choice{block_form_rows};

__attribute__((constructor)) void choose_block_form() {
    block_choice.choose();
}

// Fewer blocks than one vector group gain nothing from a vector form: the
// AVX2 one would hand them to the interleaved one anyway, and the AVX-512 one
// costs one 16-lane chain whatever the count, which is what the interleaved
// form takes for five or six blocks (benchmarks/README.md).
constexpr uint64_t vector_blocks = 8;

}  // namespace

const form_table<block_form> block_forms = {block_form_rows, std::size(block_form_rows)};

const block_form &chosen_block_form() {
    return block_choice.form();
}

void encipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    if (blocks < vector_blocks) return encipher_interleaved(src, dst, blocks, k);
    block_choice.form().encipher(src, dst, blocks, k);
}

void decipher(const uint8_t *src, uint8_t *dst, uint64_t blocks, const tea_key &k) {
    if (blocks < vector_blocks) return decipher_interleaved(src, dst, blocks, k);
    block_choice.form().decipher(src, dst, blocks, k);
}

}  // namespace tea_codec
