// How each family's form is chosen, shared by the files that hold the
// tables (tea_form_choice.cpp, base64_form_choice.cpp). Each family keeps
// its table and its choice in an object of its own, so that a program
// linked with the static archive takes in only the families it calls
// (docs/building.md).
#pragma once

#include <atomic>
#include <cstddef>

#include "forms.h"

namespace tea_codec {

// Best first for long runs: a family's choice is the first row whose needs
// this CPU meets, and every table ends in a form that every target runs.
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

// One family's form, chosen once while the library is loaded and before any
// caller can reach it; until then (and on a CPU that offers nothing more)
// the first portable row stands in, so every call finds a valid form. The
// holder is initialised as a constant, before any code of the library runs.
//
// The loader runs the choice under its own lock before any dlopen of the
// library returns, but that lock is the loader's private one: the release
// and acquire below are what order the choice before the calls of a thread
// that found the library already loaded, for the compiler and for tools that
// check the order (ThreadSanitizer).
template <typename Form, size_t N>
class load_time_choice {
public:
    constexpr explicit load_time_choice(const Form (&rows)[N])
        : rows_(rows), current_(&first_that_runs(rows, 0)) {}

    void choose() {
        current_.store(&first_that_runs(rows_, cpu_features_found()), std::memory_order_release);
    }

    const Form &form() const { return *current_.load(std::memory_order_acquire); }

private:
    const Form (&rows_)[N];
    std::atomic<const Form *> current_;
};

}  // namespace tea_codec
