#include "dsp/WideVectors.h"

#include "dsp/FloatQuad.h"

#include <atomic>

namespace juce::tesk
{

namespace
{
std::atomic<bool> wideVectorsEnabled { true };

// Compiled without AVX, so that the check itself runs on any processor. GCC's check reads what
// its run-time library found when the program or plug-in was loaded (the processor's
// identification, and whether the system has enabled the AVX registers): a load and a bit test,
// with no first-call initialisation to wait on, so the audio thread may ask too.
bool processorHasAvx() noexcept
{
   #if DRIFT_OWL_SIMD_SSE2 && defined (DRIFT_OWL_WIDE_VECTORS) && (defined (__GNUC__) || defined (__clang__))
    return __builtin_cpu_supports ("avx");
   #else
    return false;
   #endif
}
} // namespace

bool WideVectors::available() noexcept
{
    return processorHasAvx() && wideVectorsEnabled.load (std::memory_order_relaxed);
}

void WideVectors::setEnabled (bool shouldBeEnabled) noexcept
{
    wideVectorsEnabled.store (shouldBeEnabled, std::memory_order_relaxed);
}

} // namespace juce::tesk
