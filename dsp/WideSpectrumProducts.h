#pragma once

namespace juce::tesk
{

/** The convolution's sums of spectrum products (ConvolutionEngine's multiply-accumulate over
    its partitions) in AVX registers, on the processors that have them, bit for bit as the
    four-lane loop gives them.

    The spectra are in the engine's product layout: per group of four bins three groups of
    four floats side by side, an input's (a, b, a + b), an impulse's (c, d - c, c + d) and a
    sum's (S1, S2, S3). Per pair the four-lane loop takes three products of four:
    S1 += C(in) A(ir), S2 += A(in) B(ir), S3 += B(in) C(ir). Here S2 and S3 are summed in one
    register of eight, whose halves meet (A, B) of the input and (B, C) of the impulse side by
    side in memory: two products per group instead of three.

    Its source is compiled for AVX (see FloatOctet.h). */
struct WideSpectrumProducts
{
    /** Floats per group of four bins. */
    static constexpr int groupFloats = 12;

    /** For the bins below the largest multiple of 16 not above h (which the caller then goes
        on from), and each pair p < numPairs in order:
            sum += inputs[p] * impulses[p],
        starting from sums, or with clear from the first product. The sums go to target in the
        product layout, or with finish as the spectrum in the FFT's split layout (real parts at
        0, imaginary parts at h). target may be sums. Returns the bins done. Call it only where
        WideVectors::available() is true. */
    static int accumulate (float* target, const float* sums, const float* const* inputs,
                           const float* const* impulses, int numPairs, int h,
                           bool clear, bool finish) noexcept;
};

} // namespace juce::tesk
