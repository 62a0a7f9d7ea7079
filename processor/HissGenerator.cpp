#include "processor/HissGenerator.h"

#include "dsp/RandomBlock.h"

namespace
{
    void applyHissSettings (juce::tesk::SaturatingMultiModeFilter& filter)
    {
        filter.setType (juce::tesk::SaturatingMultiModeFilter::tilt);
        filter.setFrequency (700.0f);
        filter.setGain (juce::Decibels::decibelsToGain (-20.0f, -100.0f));
        filter.setQ (0.3f);
    }
}

HissGenerator::HissGenerator()
{
    random.setSeedRandomly();

    for (int channel = 0; channel < 2; ++channel)
        applyHissSettings (*hissFilters.add (new juce::tesk::SaturatingMultiModeFilter()));
}

void HissGenerator::prepare (double sampleRate, int)
{
    for (auto* filter : hissFilters)
    {
        filter->prepare (sampleRate, 1);
        applyHissSettings (*filter);
    }

    autoMuteGain.reset (sampleRate, 0.1);
}

void HissGenerator::reset()
{
    for (auto* filter : hissFilters)
        filter->reset();
}

void HissGenerator::setHiss (float gain, bool shouldAutoMute, bool shouldBeStereo)
{
    // The level has no ramp, so the new gain takes effect at once.
    level.setTargetValue (gain);
    autoMute = shouldAutoMute;
    stereo = shouldBeStereo;
}

void HissGenerator::process (const juce::dsp::AudioBlock<float>& block, bool signalPresent) noexcept
{
    autoMuteGain.setTargetValue (signalPresent || ! autoMute ? 1.0f : 0.0f);

    if (autoMute && ! signalPresent && ! autoMuteGain.isSmoothing())
        return;

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();
    auto& first = *hissFilters.getUnchecked (0);
    auto& second = *hissFilters.getUnchecked (1);
    float* channels[2] = { numChannels > 0 ? block.getChannelPointer (0) : nullptr,
                           numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    // The random values are drawn in runs, in the order the loop uses them (first, second).
    constexpr size_t runLength = 64;
    float draws[2 * runLength];

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto inRun = i % runLength;

        if (inRun == 0)
            juce::tesk::RandomBlock::fillWithNextFloats (random, draws, 2 * juce::jmin (runLength, numSamples - i));

        const auto m = autoMuteGain.getNextValue();
        const auto l = level.getNextValue();
        // Both noises are always drawn, so switching stereo or mono keeps the sequence.
        const auto n0 = first.processSample (2.0f * draws[2 * inRun] - 1.0f) * l;
        const auto n1 = second.processSample (2.0f * draws[2 * inRun + 1] - 1.0f) * l;

        if (numChannels > 0)
            channels[0][i] += n0 * m;

        if (numChannels > 1)
            channels[1][i] += (stereo ? n1 : n0) * m;
    }
}
