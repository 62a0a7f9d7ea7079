#pragma once

#include "dsp/FFT.h"

namespace juce::tesk
{

/** Portable recursive mixed-radix FFT engine, the last resort of the engine list. It keeps
    one twiddle table per direction and serialises transforms per instance with a spin lock.
    The real transforms run through a complex scratch of N values, on the stack below
    maximumStackScratch bytes. */
class FFTFallback final : public FFT::Instance
{
public:
    static constexpr int priority = -1;
    static constexpr size_t maximumStackScratch = 262144;

    explicit FFTFallback (int order);
    ~FFTFallback() override;
    static FFT::Instance* create (int order);

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept override;
    void performRealOnlyInverseTransform (float* data) const noexcept override;
    const char* getEngineName() const noexcept override { return "Fallback"; }

private:
    struct FFTConfig;

    void performUnlocked (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept;

    mutable juce::SpinLock processLock;
    std::unique_ptr<FFTConfig> configForward, configInverse;
    int size;
};

} // namespace juce::tesk
