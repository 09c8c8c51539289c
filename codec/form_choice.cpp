// The CPU's features, as every family's choice of forms asks for them.
#include "forms.h"
#ifdef TEA_CODEC_X86
#include "arch/x86/x86_forms.h"
#endif

namespace tea_codec {

cpu_feature_set cpu_features_found() {
#ifdef TEA_CODEC_X86
    return x86_cpu_features();
#else
    return 0;
#endif
}

}  // namespace tea_codec
