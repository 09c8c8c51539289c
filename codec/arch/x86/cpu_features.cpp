// CPU detection for the x86-64 forms.
#include "arch/x86/x86_forms.h"

namespace tea_codec {

// The compiler's runtime (libgcc, or compiler-rt under clang) reads CPUID and
// counts AVX2 only when XGETBV shows that the operating system saves the YMM
// registers, and the AVX-512 extensions only when it saves the ZMM ones.
cpu_feature_set x86_cpu_features() {
    __builtin_cpu_init();
    cpu_feature_set found = 0;
    if (__builtin_cpu_supports("avx2")) found |= cpu_x86_avx2;
    return found;
}

}  // namespace tea_codec
