// The Base64 forms and the choice among them (form_choice.h).
#include <iterator>

#include "form_choice.h"
#include "form_tables.h"
#include "forms.h"
#ifdef TEA_CODEC_X86
#include "arch/x86/x86_forms.h"
#endif

namespace tea_codec {

namespace {

// The short forms serve short texts through the entries below; long texts
// keep the plain form where no vector form runs. A new form is added as
// tea_form_choice.cpp describes.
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
static_assert(last_runs_everywhere(encode_form_rows) && last_runs_everywhere(decode_form_rows),
              "every table ends in a form that every target runs");

load_time_choice encode_choice{encode_form_rows};
load_time_choice decode_choice{decode_form_rows};

__attribute__((constructor)) void choose_base64_forms() {
    encode_choice.choose();
    decode_choice.choose();
}

// Below these lengths the vector forms would not run their loop once.
constexpr uint64_t short_data = 28;
constexpr uint64_t short_text = 36;

}  // namespace

const form_table<encode_form> encode_forms = {encode_form_rows, std::size(encode_form_rows)};
const form_table<decode_form> decode_forms = {decode_form_rows, std::size(decode_form_rows)};

const encode_form &chosen_encode_form() {
    return encode_choice.form();
}

const decode_form &chosen_decode_form() {
    return decode_choice.form();
}

uint64_t base64_encode_into(const uint8_t *data, uint64_t len, char *text) {
    if (len < short_data) return base64_encode_short(data, len, text);
    return encode_choice.form().encode(data, len, text);
}

uint64_t base64_decode_into(const char *text, uint64_t n, uint8_t *out) {
    if (n < short_text) return base64_decode_short(text, n, out);
    return decode_choice.form().decode(text, n, out);
}

}  // namespace tea_codec
