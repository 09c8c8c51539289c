// Whether the AVX-512 forms may run here. The CPU must have the instructions
// and the operating system must save the opmask and ZMM registers on a
// context switch; a kernel or hypervisor that does not leaves XCR0's bits for
// them clear even on a CPU that reports AVX-512, and an instruction touching
// that state then faults.
#include <cpuid.h>

#include <cstdint>

#include "tea_paths.h"

namespace tea_paths {

bool avx512_usable() {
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

}  // namespace tea_paths
