#pragma once

#include <cstddef>

/** TapeSaturation's curve on eight samples at a time in AVX registers, on the processors that
    have them (juce::tesk::WideVectors), bit for bit as the plain curve gives them. Its source
    is compiled for AVX (see dsp/FloatOctet.h). */
struct WideSaturation
{
    /** Applies the curve in place to the samples below the largest multiple of 8 not above
        numSamples, and returns that multiple; the caller goes on from there. */
    static std::size_t saturate (float* data, std::size_t numSamples) noexcept;
};
