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

    if (canRunSteadily())
    {
        addSteadily (channels, numChannels, numSamples, [] (size_t) noexcept {});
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

bool HissGenerator::canRunSteadily() const noexcept
{
    const auto& first = *hissFilters.getUnchecked (0);
    const auto& second = *hissFilters.getUnchecked (1);
    return ! (first.isMixSmoothing (0) || second.isMixSmoothing (0) || first.isSaturating() || second.isSaturating());
}

template <typename Before>
void HissGenerator::addSteadily (float* const* channels, size_t numChannels, size_t numSamples, Before&& before) noexcept
{
    auto& first = *hissFilters.getUnchecked (0);
    auto& second = *hissFilters.getUnchecked (1);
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
    // The two draws of each sample come straight from the generator's steps, inside the
    // filter loop.
    using juce::tesk::RandomBlock;
    auto seed = static_cast<uint64_t> (random.getSeed());

    for (size_t i = 0; i < numSamples; ++i)
    {
        before (i);
        const auto seedFirst = RandomBlock::step (seed);
        seed = RandomBlock::step (seedFirst);
        const auto m = FloatPair::both (autoMuteGain.getNextValue());
        const auto l = FloatPair::both (level.getNextValue());
        const auto white = two * FloatPair::of (RandomBlock::toFloat (seedFirst), RandomBlock::toFloat (seed)) - one;
        const auto y = juce::tesk::stateVariableStep (white, g, sum, norm, z1, z2);
        const auto n = (low * y.lowPass + band * y.bandPass + high * y.highPass) * l * m;

        if (numChannels > 0)
            channels[0][i] += n.first();

        if (numChannels > 1)
            channels[1][i] += stereo ? n.second() : n.first();
    }

    random.setSeed (static_cast<juce::int64> (seed));
    first.setState (0, z1.first(), z2.first());
    second.setState (0, z1.second(), z2.second());
}

void HissGenerator::processAfterCrosstalk (CrosstalkFilter& crosstalk, const juce::dsp::AudioBlock<float>& block,
                                           bool signalPresent) noexcept
{
    // The same target process sets first; setting it again there changes nothing.
    autoMuteGain.setTargetValue (signalPresent || ! autoMute ? 1.0f : 0.0f);
    const auto muted = autoMute && ! signalPresent && ! autoMuteGain.isSmoothing();

    if (muted || ! crosstalk.isSteadyFor (block) || ! canRunSteadily())
    {
        crosstalk.process (block);
        process (block, signalPresent);
        return;
    }

    float* channels[2] = { block.getChannelPointer (0), block.getChannelPointer (1) };
    auto run = crosstalk.startSteadyRun();
    addSteadily (channels, 2, block.getNumSamples(), [&] (size_t i) noexcept { run.step (channels[0][i], channels[1][i]); });
    crosstalk.finishSteadyRun (run);
}
