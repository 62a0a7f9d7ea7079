#pragma once

namespace juce::tesk
{

/** Whether the processor runs the kernels compiled for AVX (WidePairSums,
    WideSpectrumProducts). The project is compiled for the baseline x86-64 instruction set;
    those kernels' sources alone are compiled for AVX as well, and the stages call them only
    where available() is true. */
struct WideVectors
{
    /** True where this build has the AVX kernels and the processor it runs on has AVX, with
        the system saving its registers. Checked once. */
    static bool available() noexcept;
};

} // namespace juce::tesk
