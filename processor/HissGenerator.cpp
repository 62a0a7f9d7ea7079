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
    alignas (16) float draws[2 * runLength];

    if (! (first.isMixSmoothing (0) || second.isMixSmoothing (0) || first.isSaturating() || second.isSaturating()))
    {
        // Both noise filters side by side (lane 0 the first, lane 1 the second), with the
        // arithmetic of their per-sample form and its steady mix weights.
        using juce::tesk::FloatPair;
        const auto coreA = first.getCore(), coreB = second.getCore();
        const auto mixA = first.getMixTargets (0), mixB = second.getMixTargets (0);
        const auto g = FloatPair::of (coreA.g, coreB.g);
        const auto sum = FloatPair::of (coreA.dampingPlusG, coreB.dampingPlusG);
        const auto norm = FloatPair::of (coreA.norm, coreB.norm);
        const auto low = FloatPair::of (mixA.low, mixB.low);
        const auto band = FloatPair::of (mixA.band, mixB.band);
        const auto high = FloatPair::of (mixA.high, mixB.high);
        auto z1 = FloatPair::of (first.getFirstState (0), second.getFirstState (0));
        auto z2 = FloatPair::of (first.getSecondState (0), second.getSecondState (0));
        const auto one = FloatPair::both (1.0f), two = FloatPair::both (2.0f);

        for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
        {
            const auto length = juce::jmin (runLength, numSamples - runStart);
            juce::tesk::RandomBlock::fillWithNextFloats (random, draws, 2 * length);

            for (size_t k = 0; k < length; ++k)
            {
                const auto i = runStart + k;
                const auto m = FloatPair::both (autoMuteGain.getNextValue());
                const auto l = FloatPair::both (level.getNextValue());
                const auto y = juce::tesk::stateVariableStep (two * FloatPair::load (draws + 2 * k) - one, g, sum, norm, z1, z2);
                const auto n = (low * y.lowPass + band * y.bandPass + high * y.highPass) * l * m;

                if (numChannels > 0)
                    channels[0][i] += n.first();

                if (numChannels > 1)
                    channels[1][i] += stereo ? n.second() : n.first();
            }
        }

        first.setState (0, z1.first(), z2.first());
        second.setState (0, z1.second(), z2.second());
        return;
    }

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
