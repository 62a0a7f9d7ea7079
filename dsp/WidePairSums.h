#pragma once

#include <cstddef>

namespace juce::tesk
{

/** The half-band filters' sums over symmetric tap pairs, eight outputs at a time in AVX
    registers, on the processors that have them. The sums are those of
    HalfBandOversampler::HalfBand::sumPairs, bit for bit: each output adds its products in
    the order of increasing tap index, in single precision, with no fused multiply-add.

    Its source is compiled for AVX (see FloatOctet.h). */
struct WidePairSums
{
    /** For i below the largest multiple of 8 not above n:
            sums[i] = sum over j < numPairs of (h[i + j] + h[i + last - j]) * taps[j].
        Returns that multiple; outputs from it on are left to the caller. Call it only where
        WideVectors::available() is true. */
    static std::size_t run (const float* h, std::size_t n, std::size_t last,
                            const float* taps, std::size_t numPairs, float* sums) noexcept;
};

} // namespace juce::tesk
