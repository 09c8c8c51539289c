// The codec side by side with the libraries its users would otherwise pick:
// Crypto++'s TEA in ECB mode and OpenSSL's EVP_EncodeBlock/EVP_DecodeBlock.
// After the usual Google Benchmark table it prints the ratios the library
// is held to, computed from the same run.
#include <benchmark/benchmark.h>
#include <cryptopp/modes.h>
#include <cryptopp/tea.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "form_tables.h"
#include "payload_text.h"
#include "tea_codec.h"

namespace {

using bytes = std::vector<uint8_t>;

// Equals 1048576, the number that ends the 1 MiB keys in ratio_lines. Changing it renames those
// benchmarks, and the keys there would no longer find them.
constexpr int64_t mib = 1 << 20;

// Keeps the low 8 bits of each generator output. The same size and seed give the same bytes on
// every run, which is how two benchmarks get identical input without sharing a buffer.
bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (auto &b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Sixteen bytes, the size of a TEA key. The static is built on the first call and lives until
// exit, so pointers taken from key_bytes().data() stay valid throughout.
const bytes &key_bytes() {
    static const bytes key = random_bytes(16, 1);
    return key;
}

// Prepares input for the decode benchmarks. base64_encode hands over an allocated buffer, which is
// copied into the string and then freed here; n counts the letters without the closing NUL.
std::string encode_text(const bytes &data) {
    uint64_t n = 0;
    char *text = base64_encode(data.data(), data.size(), &n);
    std::string out(text, n);
    std::free(text);
    return out;
}

// Called after the timing loop, when the iteration count is final. Google Benchmark divides this
// total by the elapsed time to print throughput.
void set_bytes(benchmark::State &state, int64_t per_iteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * per_iteration);
}

// --- TEA, ECB --------------------------------------------------------------

void tea_encrypt_ours(benchmark::State &state) {
    const bytes plain = random_bytes(static_cast<size_t>(state.range(0)), 2);
    for (auto _ : state) {
        uint64_t n = 0;
        // The output buffer is allocated by each call and freed inside the loop, so both costs are
        // part of the measured time. The key words are also rebuilt from the 16 bytes on each
        // call.
        uint8_t *out = tea_encrypt(plain.data(), plain.size(), key_bytes().data(), &n);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    set_bytes(state, state.range(0));
}

void tea_decrypt_ours(benchmark::State &state) {
    // Random bytes serve as ciphertext because ECB deciphering accepts any whole number of blocks.
    // The size must be a multiple of 8, or tea_decrypt returns null before doing any work.
    const bytes cipher = random_bytes(static_cast<size_t>(state.range(0)), 3);
    for (auto _ : state) {
        uint64_t n = 0;
        uint8_t *out = tea_decrypt(cipher.data(), cipher.size(), key_bytes().data(), &n);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    set_bytes(state, state.range(0));
}

// Shared body for both directions; Mode is the Crypto++ encryption or decryption class. The size
// must be a multiple of 8, since ECB here handles whole blocks and adds no padding.
template <typename Mode>
void tea_cryptopp(benchmark::State &state) {
    const bytes in = random_bytes(static_cast<size_t>(state.range(0)), 2);
    bytes out(in.size());
    // The key is set up once, outside the timed loop, and the output buffer is reused as well. ECB
    // carries nothing from one call to the next, so one object can serve all iterations.
    Mode mode(key_bytes().data(), key_bytes().size());
    for (auto _ : state) {
        mode.ProcessData(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, state.range(0));
}

void tea_encrypt_cryptopp(benchmark::State &state) {
    tea_cryptopp<CryptoPP::ECB_Mode<CryptoPP::TEA>::Encryption>(state);
}
void tea_decrypt_cryptopp(benchmark::State &state) {
    tea_cryptopp<CryptoPP::ECB_Mode<CryptoPP::TEA>::Decryption>(state);
}

// Each TEA block form alone, in place.
void tea_block_form(benchmark::State &state, tea_codec::block_fn form) {
    // The buffer is not refilled between iterations: each pass takes the previous pass's output as
    // its input.
    bytes buf = random_bytes(static_cast<size_t>(state.range(0)), 4);
    // Built once before the loop, so only the block function itself is timed, without allocation
    // or key assembly.
    const tea_codec::tea_key key = tea_codec::key_from_bytes(key_bytes().data());
    for (auto _ : state) {
        // The third argument counts blocks, not bytes: 1 MiB is 1048576 / 8 = 131072 blocks.
        form(buf.data(), buf.data(), buf.size() / 8, key);
        benchmark::DoNotOptimize(buf.data());
    }
    set_bytes(state, state.range(0));
}

// --- Base64 ----------------------------------------------------------------

void base64_encode_ours(benchmark::State &state) {
    const bytes data = random_bytes(static_cast<size_t>(state.range(0)), 5);
    for (auto _ : state) {
        uint64_t n = 0;
        char *text = base64_encode(data.data(), data.size(), &n);
        benchmark::DoNotOptimize(text);
        std::free(text);
    }
    set_bytes(state, state.range(0));
}

// The codec's own work on a caller's buffer, as the native methods use it:
// the exported functions above add a malloc and a free, OpenSSL neither.
void base64_encode_into(benchmark::State &state) {
    const bytes data = random_bytes(static_cast<size_t>(state.range(0)), 5);
    // Room for the letters only: 9 bytes need 12 characters. The closing NUL is added by
    // base64_encode_text, not by base64_encode_into.
    std::string text(tea_codec::base64_encoded_size(data.size()), '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tea_codec::base64_encode_into(data.data(), data.size(), text.data()));
    }
    set_bytes(state, state.range(0));
}

void base64_decode_into(benchmark::State &state) {
    const std::string text = encode_text(random_bytes(static_cast<size_t>(state.range(0)), 6));
    // Three bytes for every four characters, ignoring padding, so it is never too small. For 1 MiB
    // the text has 1398104 characters and the buffer 1048578 bytes, two more than the decoded
    // data.
    bytes out(text.size() / 4 * 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tea_codec::base64_decode_into(text.data(), text.size(), out.data()));
    }
    // Counts decoded bytes rather than characters read, as the other decode benchmarks do, so
    // their throughput figures compare directly.
    set_bytes(state, state.range(0));
}

// Each Base64 form alone, on a caller's buffer.
void base64_encode_form(benchmark::State &state, tea_codec::encode_fn form) {
    const bytes data = random_bytes(static_cast<size_t>(state.range(0)), 5);
    std::string text(tea_codec::base64_encoded_size(data.size()), '\0');
    for (auto _ : state) {
        // Calls the given form through its pointer, whichever form the library chose at load.
        benchmark::DoNotOptimize(form(data.data(), data.size(), text.data()));
    }
    set_bytes(state, state.range(0));
}

void base64_decode_form(benchmark::State &state, tea_codec::decode_fn form) {
    const std::string text = encode_text(random_bytes(static_cast<size_t>(state.range(0)), 6));
    bytes out(text.size() / 4 * 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(form(text.data(), text.size(), out.data()));
    }
    set_bytes(state, state.range(0));
}

void base64_encode_openssl(benchmark::State &state) {
    const bytes data = random_bytes(static_cast<size_t>(state.range(0)), 5);
    // One byte more than the text, because EVP_EncodeBlock writes a NUL after the letters: 9 bytes
    // of data need 13 here.
    std::vector<unsigned char> text(tea_codec::base64_encoded_size(data.size()) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(data.size())));
    }
    set_bytes(state, state.range(0));
}

void base64_decode_ours(benchmark::State &state) {
    const std::string text = encode_text(random_bytes(static_cast<size_t>(state.range(0)), 6));
    for (auto _ : state) {
        uint64_t n = 0;
        // Takes no length: base64_decode finds it with strlen, so that scan is timed along with
        // the allocation and the decoding. The OpenSSL call is given the length instead.
        uint8_t *out = base64_decode(text.c_str(), &n);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    set_bytes(state, state.range(0));
}

void base64_decode_openssl(benchmark::State &state) {
    const std::string text = encode_text(random_bytes(static_cast<size_t>(state.range(0)), 6));
    // EVP_DecodeBlock writes three bytes for every group, the padded last one included, so the
    // buffer must hold the full three quarters of the text length.
    std::vector<unsigned char> out(text.size() / 4 * 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size())));
    }
    set_bytes(state, state.range(0));
}

// --- Hex-comma payload -----------------------------------------------------

// Items of 8 hex pairs and the odd empty item, up to the given payload size.
std::string hex_comma_text(size_t payload) {
    std::mt19937 rng(7);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // made counts a comma as one and a pair of digits as one, so it is not the text length. With
    // payload 20 and no empty items it goes 8, 9, 17, 18, 20: eight pairs, a comma, eight pairs, a
    // comma, then two pairs.
    for (size_t made = 0; made < payload;) {
        // The comma operator keeps both steps under the if. Nothing is written before the first
        // item, and an empty item later on leaves two commas in a row.
        if (!text.empty()) text += ',', ++made;
        const size_t pairs = rng() % 16 == 0 ? 0 : 8;
        for (size_t i = 0; i < pairs && made < payload; ++i, ++made) {
            text += digits[rng() % 16];
            text += digits[rng() % 16];
        }
    }
    return text;
}

void hex_comma_parse(benchmark::State &state) {
    // Argument 0 is not a size but selects a fixed short text; any other value is the payload size
    // to generate.
    const std::string text = state.range(0) == 0
                                 ? std::string("0a1b,2c3d")
                                 : hex_comma_text(static_cast<size_t>(state.range(0)));
    bytes out(text.size() + 8);
    int64_t used = 0;
    for (auto _ : state) {
        used = tea_jni::hex_comma_to_bytes(text.c_str(), out.data());
        benchmark::DoNotOptimize(used);
    }
    // Throughput is based on the count the parser returned on its last pass, not on the length of
    // the text.
    set_bytes(state, used);
}

// Each family runs at the sizes the ratio table reads, in the repetitions
// the command line asks for, and at the sizes in between, which only the
// throughput pictures draw (benchmarks/plot_benchmarks.py), in fewer, so
// that the run stays short. The forms alone start at eight blocks, the
// least a vector form is given.
constexpr int picture_repetitions = 5;
using sizes_fn = void (*)(benchmark::internal::Benchmark *);

void tea_sizes(benchmark::internal::Benchmark *b) {
    for (const int64_t size : {int64_t{8}, int64_t{16}, int64_t{24}, int64_t{1024}, mib}) {
        b->Arg(size);
    }
}
void tea_picture_sizes(benchmark::internal::Benchmark *b) {
    b->Arg(64)->Arg(16 * 1024)->Repetitions(picture_repetitions);
}
void base64_sizes(benchmark::internal::Benchmark *b) {
    b->Arg(9)->Arg(mib);
}
void form_sizes(benchmark::internal::Benchmark *b) {
    b->Arg(mib);
}
void picture_sizes(benchmark::internal::Benchmark *b) {
    b->Arg(64)->Arg(1024)->Arg(16 * 1024)->Repetitions(picture_repetitions);
}

template <typename... Args>
void register_sized(const std::string &name, sizes_fn table, sizes_fn picture, Args... args) {
    table(benchmark::RegisterBenchmark(name.c_str(), args...));
    picture(benchmark::RegisterBenchmark(name.c_str(), args...));
}

BENCHMARK(hex_comma_parse)->Name("hex_comma_parse")->Arg(0)->Arg(64 * 1024);

// The library's functions and their peers, and every form in the codec's
// tables that this CPU runs.
void register_sized_benchmarks() {
    register_sized("tea_encrypt/ours", tea_sizes, tea_picture_sizes, tea_encrypt_ours);
    register_sized("tea_encrypt/cryptopp", tea_sizes, tea_picture_sizes, tea_encrypt_cryptopp);
    register_sized("tea_decrypt/ours", tea_sizes, tea_picture_sizes, tea_decrypt_ours);
    register_sized("tea_decrypt/cryptopp", tea_sizes, tea_picture_sizes, tea_decrypt_cryptopp);
    register_sized("base64_encode/ours", base64_sizes, picture_sizes, base64_encode_ours);
    register_sized("base64_encode/ours_into", base64_sizes, picture_sizes, base64_encode_into);
    register_sized("base64_encode/openssl", base64_sizes, picture_sizes, base64_encode_openssl);
    register_sized("base64_decode/ours", base64_sizes, picture_sizes, base64_decode_ours);
    register_sized("base64_decode/ours_into", base64_sizes, picture_sizes, base64_decode_into);
    register_sized("base64_decode/openssl", base64_sizes, picture_sizes, base64_decode_openssl);
    const auto name = [](const char *family, const char *form) {
        return std::string(family) + "/" + form;
    };
    for (const auto &form : tea_codec::block_forms) {
        if (!tea_codec::runs_here(form)) continue;
        register_sized(name("tea_encipher_form", form.name), form_sizes, picture_sizes,
                       tea_block_form, form.encipher);
        register_sized(name("tea_decipher_form", form.name), form_sizes, picture_sizes,
                       tea_block_form, form.decipher);
    }
    for (const auto &form : tea_codec::encode_forms) {
        if (!tea_codec::runs_here(form)) continue;
        register_sized(name("base64_encode_form", form.name), form_sizes, picture_sizes,
                       base64_encode_form, form.encode);
    }
    for (const auto &form : tea_codec::decode_forms) {
        if (!tea_codec::runs_here(form)) continue;
        register_sized(name("base64_decode_form", form.name), form_sizes, picture_sizes,
                       base64_decode_form, form.decode);
    }
}

// Remembers the CPU time per iteration of every run (the median when runs
// are repeated) for the ratio table. CPU time rather than wall time: on a
// shared machine the time spent waiting for a core is no one's cost.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    // The base class prints the usual table first. With repetitions, the single runs arrive before
    // their aggregates and share the same run_name, so the median overwrites them and is what
    // stays in the map.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // The adjusted time is in the run's own unit. Dividing by units per second and
            // multiplying by 1e9 gives nanoseconds: 2 ms becomes 2 * 1e9 / 1e3 = 2000000 ns.
            ns[run.run_name.str()] =
                run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::map<std::string, double> ns;
};

// One row of the ratio table. numerator and denominator are full run names, and the value is the
// first one's time over the second's. target is only the printed text while bound is the number
// tested, so the two must be changed together.
struct ratio_line {
    const char *what, *numerator, *denominator;
    const char *target;  // null: reported only
    double bound;
    // True when a larger value is better, as with speedups; false for time growth, where the value
    // must stay at or below bound.
    bool at_least;
    // Held to the AVX-512 forms' own targets, on CPUs that run them (and
    // so chose them at load).
    bool avx512 = false;
};

// Speedup rows put the peer on top: 800 ns for Crypto++ against 100 ns for the library gives 8.00.
// The AVX-512 rows at the same sizes are judged in addition to the general ones, not in their
// place.
const ratio_line ratio_lines[] = {
    {"TEA encrypt 1 MiB, x Crypto++", "tea_encrypt/cryptopp/1048576", "tea_encrypt/ours/1048576",
     ">= 8", 8, true},
    {"TEA decrypt 1 MiB, x Crypto++", "tea_decrypt/cryptopp/1048576", "tea_decrypt/ours/1048576",
     ">= 8", 8, true},
    {"TEA interleaved form 1 MiB, x Crypto++ encrypt", "tea_encrypt/cryptopp/1048576",
     "tea_encipher_form/interleaved/1048576", ">= 2", 2, true},
    {"TEA interleaved decipher 1 MiB, x Crypto++ decrypt", "tea_decrypt/cryptopp/1048576",
     "tea_decipher_form/interleaved/1048576", ">= 2", 2, true},
    {"TEA AVX2 form 1 MiB, x Crypto++ encrypt", "tea_encrypt/cryptopp/1048576",
     "tea_encipher_form/avx2/1048576", nullptr, 0, true},
    {"TEA AVX-512 form 1 MiB, x Crypto++ encrypt", "tea_encrypt/cryptopp/1048576",
     "tea_encipher_form/avx512/1048576", nullptr, 0, true},
    {"TEA AVX-512 decipher 1 MiB, x Crypto++ decrypt", "tea_decrypt/cryptopp/1048576",
     "tea_decipher_form/avx512/1048576", nullptr, 0, true},
    {"TEA plain form 1 MiB, x Crypto++ encrypt", "tea_encrypt/cryptopp/1048576",
     "tea_encipher_form/plain/1048576", nullptr, 0, true},
    {"TEA encrypt time 24 B / 8 B", "tea_encrypt/ours/24", "tea_encrypt/ours/8", "<= 1.5", 1.5,
     false},
    {"TEA decrypt time 24 B / 8 B", "tea_decrypt/ours/24", "tea_decrypt/ours/8", "<= 1.5", 1.5,
     false},
    {"TEA encrypt time 16 B / 8 B", "tea_encrypt/ours/16", "tea_encrypt/ours/8", nullptr, 0, false},
    {"TEA encrypt 1 KiB, x Crypto++", "tea_encrypt/cryptopp/1024", "tea_encrypt/ours/1024", nullptr,
     0, true},
    {"TEA encrypt 8 B, x Crypto++", "tea_encrypt/cryptopp/8", "tea_encrypt/ours/8", nullptr, 0,
     true},
    {"Base64 encode 1 MiB, x OpenSSL", "base64_encode/openssl/1048576",
     "base64_encode/ours/1048576", ">= 3", 3, true},
    {"Base64 decode 1 MiB, x OpenSSL", "base64_decode/openssl/1048576",
     "base64_decode/ours/1048576", ">= 3", 3, true},
    {"TEA encrypt 1 MiB, AVX-512 chosen, x Crypto++", "tea_encrypt/cryptopp/1048576",
     "tea_encrypt/ours/1048576", ">= 20", 20, true, true},
    {"TEA decrypt 1 MiB, AVX-512 chosen, x Crypto++", "tea_decrypt/cryptopp/1048576",
     "tea_decrypt/ours/1048576", ">= 20", 20, true, true},
    {"Base64 encode 1 MiB, AVX-512 chosen, x OpenSSL", "base64_encode/openssl/1048576",
     "base64_encode/ours/1048576", ">= 10", 10, true, true},
    {"Base64 decode 1 MiB, AVX-512 chosen, x OpenSSL", "base64_decode/openssl/1048576",
     "base64_decode/ours/1048576", ">= 10", 10, true, true},
    {"Base64 encode token, x OpenSSL", "base64_encode/openssl/9", "base64_encode/ours/9", nullptr,
     0, true},
    {"Base64 decode token, x OpenSSL", "base64_decode/openssl/9", "base64_decode/ours/9", nullptr,
     0, true},
    {"Base64 encode token into a buffer, x OpenSSL", "base64_encode/openssl/9",
     "base64_encode/ours_into/9", nullptr, 0, true},
    {"Base64 decode token into a buffer, x OpenSSL", "base64_decode/openssl/9",
     "base64_decode/ours_into/9", nullptr, 0, true},
};

// Prints each line's two CPU times per call and their ratio, numerator over
// denominator: a throughput factor for "x" lines, a time factor otherwise.
void print_ratios(const std::map<std::string, double> &ns) {
    // The column widths match the rows below: "%11.1f ns" takes 11 + 3 = 14 characters, the same
    // as "%14s".
    std::printf("\n%-52s %14s %14s %7s %7s\n", "ratio (CPU time, medians)", "numerator",
                "denominator", "value", "target");
    const bool avx512_chosen =
        (tea_codec::cpu_features_found() & tea_codec::cpu_x86_avx512_vbmi) != 0;
    for (const auto &line : ratio_lines) {
        if (line.avx512 && !avx512_chosen) continue;
        const auto num = ns.find(line.numerator);
        const auto den = ns.find(line.denominator);
        // A name may be absent because a command-line filter left it out, its run failed, or its
        // form does not run on this CPU. Such a line is dropped without a message.
        if (num == ns.end() || den == ns.end()) continue;
        const double value = num->second / den->second;
        const char *verdict = "";
        if (line.target != nullptr) {
            // Bounds are inclusive and tested before rounding: 7.996 against ">= 8" prints as 8.00
            // but counts as MISSED.
            verdict =
                (line.at_least ? value >= line.bound : value <= line.bound) ? "met" : "MISSED";
        }
        std::printf("%-52s %11.1f ns %11.1f ns %7.2f %7s %s\n", line.what, num->second, den->second,
                    value, line.target ? line.target : "", verdict);
    }
}

// The peers must compute the same thing as the library, or the comparison
// means nothing.
bool peers_agree() {
    // 1000 bytes are exactly 125 TEA blocks, so the library adds no zero padding and both
    // ciphertexts have the same length. As 1000 leaves one byte over after groups of three, the
    // Base64 check also covers a padded ending.
    const bytes data = random_bytes(1000, 8);
    uint64_t n = 0;
    uint8_t *ours = tea_encrypt(data.data(), data.size(), key_bytes().data(), &n);
    bytes theirs(data.size());
    CryptoPP::ECB_Mode<CryptoPP::TEA>::Encryption(key_bytes().data(), 16)
        .ProcessData(theirs.data(), data.data(), data.size());
    // The null test must come first, since memcmp may not be given a null pointer when allocation
    // fails.
    const bool tea_same = ours != nullptr && std::memcmp(ours, theirs.data(), data.size()) == 0;
    std::free(ours);

    const std::string text = encode_text(data);
    std::vector<unsigned char> ssl_text(text.size() + 1);
    EVP_EncodeBlock(ssl_text.data(), data.data(), static_cast<int>(data.size()));
    // Compares up to the NUL that EVP_EncodeBlock wrote, so a difference in length shows as well
    // as one in letters.
    const bool base64_same = text == reinterpret_cast<const char *>(ssl_text.data());
    // Both results are known before either is reported, so one run can name both disagreements.
    if (!tea_same) std::fprintf(stderr, "Crypto++ TEA disagrees with tea_encrypt\n");
    if (!base64_same) std::fprintf(stderr, "OpenSSL Base64 disagrees with base64_encode\n");
    return tea_same && base64_same;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!peers_agree()) return 1;
    std::printf("Forms chosen at load: TEA blocks %s, Base64 encode %s, decode %s\n",
                tea_codec::chosen_block_form().name, tea_codec::chosen_encode_form().name,
                tea_codec::chosen_decode_form().name);
    register_sized_benchmarks();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratios(reporter.ns);
    return 0;
}
