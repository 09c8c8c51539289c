// Every row of each family's table of forms, and the row the library chose
// when it was loaded: for the programs that hold each form to the plain one
// or time it (tests/forms_test.cpp, fuzz/codec_forms/, benchmarks/). The
// library's own code never reads them; it reaches its forms only through the
// entries in forms.h. The tables are defined beside their family's choice
// (tea_form_choice.cpp, base64_form_choice.cpp), so that these programs run
// the very rows the library chooses from.
#pragma once

#include <cstddef>

#include "forms.h"

namespace tea_codec {

// The forms of one family, built for this target, best first.
template <typename Form>
struct form_table {
    const Form *rows;
    size_t count;
    const Form *begin() const { return rows; }
    const Form *end() const { return rows + count; }
};
extern const form_table<block_form> block_forms;
extern const form_table<encode_form> encode_forms;
extern const form_table<decode_form> decode_forms;

template <typename Form>
bool runs_here(const Form &form) {
    return (form.needs & ~cpu_features_found()) == 0;
}

// Each family's form chosen when the library was loaded: the first row of
// its table that this CPU runs.
const block_form &chosen_block_form();
const encode_form &chosen_encode_form();
const decode_form &chosen_decode_form();

}  // namespace tea_codec
