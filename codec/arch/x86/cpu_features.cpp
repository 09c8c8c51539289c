// CPU detection for the x86-64 forms.
#include <cpuid.h>

#include <cstdint>

#include "arch/x86/x86_forms.h"

namespace tea_codec {

namespace {

// The AVX-512 forms need the instructions and an operating system that saves
// the opmask and ZMM registers on a context switch: a kernel or hypervisor
// that does not leaves XCR0's bits for them clear even on a CPU that reports
// AVX-512, and an instruction touching that state then faults. Read from
// CPUID and XGETBV here rather than through the compiler's runtime, whose
// AVX-512 checks have changed between versions.
bool avx512_vbmi_usable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // XGETBV exists only where the OS has turned on XSAVE.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool instructions = (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 &&
                              (ebx & bit_AVX512VL) != 0 && (ecx & bit_AVX512VBMI) != 0;
    if (!instructions) return false;
    uint32_t xcr0 = 0, xcr0_high = 0;
    asm volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    // SSE and AVX state (bits 1, 2), then the opmask registers, the upper
    // halves of ZMM0-15 and ZMM16-31 (bits 5, 6, 7).
    constexpr uint32_t needed_state = 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7;
    return (xcr0 & needed_state) == needed_state;
}

}  // namespace

// The compiler's runtime (libgcc, or compiler-rt under clang) reads CPUID and
// counts AVX2 only when XGETBV shows that the operating system saves the YMM
// registers.
cpu_feature_set x86_cpu_features() {
    __builtin_cpu_init();
    cpu_feature_set found = 0;
    if (__builtin_cpu_supports("avx2")) found |= cpu_x86_avx2;
    if (avx512_vbmi_usable()) found |= cpu_x86_avx512_vbmi;
    return found;
}

}  // namespace tea_codec
