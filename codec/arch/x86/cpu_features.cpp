// CPU detection for the x86-64 forms, read from CPUID and XGETBV here rather
// than through the compiler's runtime: __builtin_cpu_supports needs one
// (libgcc's or compiler-rt's ___cpu_model) that no macOS build here has, and
// its AVX-512 checks have changed between versions.
#include <cpuid.h>

#include <cstdint>

#ifdef __APPLE__
#include <sys/sysctl.h>
#endif

#include "arch/x86/x86_forms.h"

namespace tea_codec {

namespace {

// SSE and AVX state (bits 1, 2) in XCR0: the registers the operating system
// saves on a context switch.
constexpr uint32_t avx_state = 1u << 1 | 1u << 2;

// XGETBV exists only where the OS has turned on XSAVE: zero without it.
uint32_t saved_register_state() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return 0;
    uint32_t xcr0 = 0, xcr0_high = 0;
    asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    return xcr0;
}

// The test libgcc and compiler-rt make for "avx2": the instructions, and an
// operating system that saves the YMM registers.
bool avx2_usable(uint32_t saved_state) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX2) != 0 && (saved_state & avx_state) == avx_state;
}

#ifdef __APPLE__
// macOS turns on a thread's AVX-512 state only when the thread first uses
// it, so XCR0 may show it off on a CPU that has it; the kernel's own answer
// is in sysctl, which is also zero under Rosetta 2, which offers no AVX-512.
bool system_reports(const char *feature) {
    int present = 0;
    size_t size = sizeof present;
    return sysctlbyname(feature, &present, &size, nullptr, 0) == 0 && present != 0;
}

bool avx512_vbmi_usable(uint32_t) {
    return system_reports("hw.optional.avx512f") && system_reports("hw.optional.avx512bw") &&
           system_reports("hw.optional.avx512vl") && system_reports("hw.optional.avx512vbmi");
}
#else
// The AVX-512 forms need the instructions and an operating system that saves
// the opmask and ZMM registers on a context switch: a kernel or hypervisor
// that does not leaves XCR0's bits for them clear even on a CPU that reports
// AVX-512, and an instruction touching that state then faults.
bool avx512_vbmi_usable(uint32_t saved_state) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool instructions = (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 &&
                              (ebx & bit_AVX512VL) != 0 && (ecx & bit_AVX512VBMI) != 0;
    // Then the opmask registers, the upper halves of ZMM0-15 and ZMM16-31
    // (bits 5, 6, 7).
    constexpr uint32_t needed_state = avx_state | 1u << 5 | 1u << 6 | 1u << 7;
    return instructions && (saved_state & needed_state) == needed_state;
}
#endif

}  // namespace

cpu_feature_set x86_cpu_features() {
    const uint32_t saved_state = saved_register_state();
    cpu_feature_set found = 0;
    if (avx2_usable(saved_state)) found |= cpu_x86_avx2;
    if (avx512_vbmi_usable(saved_state)) found |= cpu_x86_avx512_vbmi;
    return found;
}

}  // namespace tea_codec
