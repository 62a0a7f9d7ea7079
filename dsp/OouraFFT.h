#pragma once

#include "dsp/FFT.h"

namespace juce::tesk
{

/** Split-radix FFT engine in single precision, without work areas.

    The complex transform is a decimation-in-frequency split-radix recursion (one half-size
    and two quarter-size transforms per stage) followed by a bit-reversal permutation.
    Transforms of up to 32 points are straight-line code whose twiddles (multiples of pi/16)
    are constants; larger stages, and the real transforms' packing of N samples into N/2
    complex values, read their twiddles from process-wide tables computed once in double
    precision (stages up to 4096 points, real transforms up to 8192), and beyond those sizes
    run a rotation recurrence re-seeded from cosine and sine every few dozen steps. With SSE2
    the butterflies run two complex values per vector, computing exactly what the scalar form
    does. Nothing is stored per instance but the order, so one instance serves any number of
    threads at once. Accepts every order. */
class OouraFFT final : public FFT::Instance
{
public:
    static constexpr int priority = 2;

    explicit OouraFFT (int order) noexcept;
    static FFT::Instance* create (int order);

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyForwardTransformOfLowerHalf (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;
    void performRealOnlyInverseTransformUnscaled (float* data, int size) const noexcept override;
    const char* getEngineName() const noexcept override { return "Ooura"; }

    /** In-place complex transform of n interleaved complex values (n a power of two),
        unscaled, with kernel e^(sign 2 pi i jk / n), sign = -1 or +1. */
    static void complexTransform (float* data, int n, int sign) noexcept;

private:
    void forwardReal (float* data, bool onlyCalculateNonNegativeFrequencies, bool upperHalfIsZero) const noexcept;

    int64_t order;
};

} // namespace juce::tesk
