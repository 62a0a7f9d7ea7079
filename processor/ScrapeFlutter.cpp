#include "processor/ScrapeFlutter.h"

#include "processor/TapeShaping.h"

void ScrapeFlutter::prepare (double sampleRate, int maximumBlockSize)
{
    depth.reset (sampleRate, 0.1);
    phase = 0.0;
    increment = 5654.8667764616275 / sampleRate; // 2 pi x 900 Hz per sample
    modulation.setSize (1, juce::jmax (1, maximumBlockSize));
}

void ScrapeFlutter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (depth.getTargetValue() == 0.0f && ! depth.isSmoothing())
        return;

    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) modulation.getNumSamples());
    auto* m = modulation.getWritePointer (0);
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto d = depth.getNextValue();
        const auto s = juce::dsp::FastMathApproximations::sin (phase);
        const auto x = 2.0f * ((float) s * 0.5f + 0.5f);
        m[i] = TapeShaping::softClip (x) * d + 1.0f - d;

        phase += increment;
        while (phase >= twoPi)
            phase -= twoPi;
    }

    for (size_t j = 0; j < juce::jmin (numChannels, block.getNumChannels()); ++j)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (j), m, (int) numSamples);
}
