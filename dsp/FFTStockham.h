#pragma once

#include "dsp/FFT.h"

#include <vector>

namespace juce::tesk
{

/** FFT engine on FloatQuad for the transform sizes of frequency-domain convolution: orders
    minimumOrder .. maximumOrder (32 to 8192 points); the engine list leaves the others to the
    next engine.

    A complex transform of C points runs as four interleaved transforms of C/4 points, one per
    lane (the values whose index leaves the same remainder modulo 4), by Stockham passes of
    radix 4 (and one of radix 2 where the size asks for it), which keep the natural order
    without a bit reversal; a last radix-4 pass joins the four lanes' results after a 4 x 4
    transpose. The real transforms run on the N/2 complex values of the even and odd samples
    and split that spectrum into the real signal's four bins at a time. Inside, values are in
    split form (real parts, then imaginary parts), so that each vector holds four values and
    the real transforms read and write the split layout of FFT::performRealForwardToSplit
    directly. The twiddle factors are computed in double precision at construction and kept
    as vectors ready to load; nothing changes after construction, so one instance serves any
    number of threads at once. */
class FFTStockham final : public FFT::Instance
{
public:
    static constexpr int priority = 3;
    static constexpr int minimumOrder = 5, maximumOrder = 13;

    explicit FFTStockham (int order);
    /** An instance for orders minimumOrder .. maximumOrder, else null. */
    static FFT::Instance* create (int order);

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyForwardTransformOfLowerHalf (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;
    void performRealOnlyInverseTransformUnscaled (float* data, int size) const noexcept override;
    void performRealForwardToSplit (const float* input, float* split, float* work, int size, bool upperHalfIsZero) const noexcept override;
    void performRealInverseFromSplitUnscaled (const float* split, float* output, float* work, int size) const noexcept override;
    const char* getEngineName() const noexcept override { return "Stockham"; }

private:
    /** The twiddles of a complex transform of one size: the passes' (broadcast to all lanes)
        followed by the last pass's (one per lane). */
    struct Plan
    {
        explicit Plan (int size);

        int size, numPasses;
        std::vector<float> twiddles;
    };

    void forwardInterleaved (float* data, bool onlyCalculateNonNegativeFrequencies, bool upperHalfIsZero) const noexcept;

    const int size;
    const Plan complexPlan, halfPlan;
    std::vector<float> packing; // the real transforms' twiddles, four bins per step
};

} // namespace juce::tesk
