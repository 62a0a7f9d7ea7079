#include "dsp/WideVectors.h"

#include "dsp/FloatQuad.h"

namespace juce::tesk
{

// Compiled without AVX, so that the check itself runs on any processor. GCC's check reads the
// processor's identification and whether the system has enabled the AVX registers.
bool WideVectors::available() noexcept
{
   #if DRIFT_OWL_SIMD_SSE2 && defined (DRIFT_OWL_WIDE_VECTORS) && (defined (__GNUC__) || defined (__clang__))
    static const bool hasAvx = __builtin_cpu_supports ("avx");
    return hasAvx;
   #else
    return false;
   #endif
}

} // namespace juce::tesk
