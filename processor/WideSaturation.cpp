// Compiled for AVX where the build has it (DRIFT_OWL_WIDE_VECTORS). It must include nothing
// beyond its own header, dsp/FloatOctet.h and the curve's template: see dsp/FloatOctet.h.
#include "processor/WideSaturation.h"

#include "processor/SaturationCurveLanes.h"

#if defined (__AVX__)
 #include "dsp/FloatOctet.h"

namespace
{
    // FloatOctet's operations under the names saturationCurveLanes uses.
    struct OctetOps
    {
        using Vector = juce::tesk::FloatOctet;
        static Vector all (float a) noexcept                       { return Vector::all (a); }
        static Vector min (Vector a, Vector b) noexcept            { return juce::tesk::octet::min (a, b); }
        static Vector add (Vector a, Vector b) noexcept            { return juce::tesk::octet::add (a, b); }
        static Vector sub (Vector a, Vector b) noexcept            { return juce::tesk::octet::sub (a, b); }
        static Vector mul (Vector a, Vector b) noexcept            { return juce::tesk::octet::mul (a, b); }
        static Vector div (Vector a, Vector b) noexcept            { return juce::tesk::octet::div (a, b); }
        static Vector lessOrEqual (Vector a, Vector b) noexcept    { return juce::tesk::octet::lessOrEqual (a, b); }
        static Vector select (Vector m, Vector a, Vector b) noexcept { return juce::tesk::octet::select (m, a, b); }
    };
}

std::size_t WideSaturation::saturate (float* data, std::size_t numSamples) noexcept
{
    std::size_t i = 0;

    for (; i + 8 <= numSamples; i += 8)
        saturationCurveLanes<OctetOps> (juce::tesk::FloatOctet::load (data + i)).store (data + i);

    return i;
}

#else

// Never called: juce::tesk::WideVectors::available() is false where this source is not
// compiled for AVX.
std::size_t WideSaturation::saturate (float*, std::size_t) noexcept
{
    return 0;
}

#endif
