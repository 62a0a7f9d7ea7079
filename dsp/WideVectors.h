#pragma once

namespace juce::tesk
{

/** Whether the processor runs the kernels compiled for AVX (WidePairSums,
    WideSpectrumProducts, the tape saturation's WideSaturation). The project is compiled for
    the baseline x86-64 instruction set; those kernels' sources alone are compiled for AVX as
    well, and the stages call them only where available() is true: the half-band filters and
    the convolution ask when they are set up, the saturation on each call. */
struct WideVectors
{
    /** True where this build has the AVX kernels, the processor it runs on has AVX (with the
        system saving its registers) and they have not been switched off. */
    static bool available() noexcept;

    /** Switches the wide kernels off, or on again where the processor has them, for the
        stages set up from then on: for tests that run the four-lane code a processor without
        AVX runs. */
    static void setEnabled (bool shouldBeEnabled) noexcept;
};

} // namespace juce::tesk
