#pragma once

#include "dsp/FFT.h"

namespace juce::tesk
{

/** Split-radix FFT engine in single precision, without tables or work areas.

    The complex transform is a decimation-in-frequency split-radix recursion (one half-size
    and two quarter-size transforms per stage) followed by a bit-reversal permutation. In
    stages of 64 points and more the twiddle factors run on a rotation recurrence that is
    re-seeded from single-precision cosine and sine at the start of every run of 32 steps;
    transforms of up to 32 points are straight-line code whose twiddles (multiples of pi/16)
    are constants. The real transforms pack the N samples into N/2 complex values and unpack
    the half-size spectrum with twiddles re-seeded every 64 steps. With SSE2 the butterflies
    run two complex values per vector, computing exactly what the scalar form does. Nothing
    is allocated or stored, so one instance serves any number of threads at once. Accepts
    every order. */
class OouraFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 2;

    explicit OouraFFT (int order) noexcept;
    static FFT::Instance* create (int order);

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;
    const char* getEngineName() const noexcept override { return "Ooura"; }

    /** In-place complex transform of n interleaved complex values (n a power of two),
        unscaled, with kernel e^(sign 2 pi i jk / n), sign = -1 or +1. */
    static void complexTransform (float* data, int n, int sign) noexcept;

private:
    int64_t order;
};

} // namespace juce::tesk
