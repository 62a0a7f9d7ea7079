// Compiled for AVX where the build has it (DRIFT_OWL_WIDE_VECTORS). It must include nothing
// beyond its own header, FloatOctet.h and SymmetricPairSums.h: see FloatOctet.h.
#include "dsp/WidePairSums.h"

#include "dsp/SymmetricPairSums.h"

#if defined (__AVX__)
 #include "dsp/FloatOctet.h"

namespace juce::tesk
{

std::size_t WidePairSums::run (const float* h, std::size_t n, std::size_t last,
                               const float* taps, std::size_t numPairs, float* sums) noexcept
{
    return sumSymmetricPairs<FloatOctet> (h, n, last, taps, numPairs, sums);
}

} // namespace juce::tesk

#else

namespace juce::tesk
{
// Never called: WideVectors::available() is false where this source is not compiled for AVX.
std::size_t WidePairSums::run (const float*, std::size_t, std::size_t, const float*, std::size_t, float*) noexcept
{
    return 0;
}
} // namespace juce::tesk

#endif
