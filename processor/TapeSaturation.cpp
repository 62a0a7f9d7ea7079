#include "processor/TapeSaturation.h"

#include <cmath>

namespace
{
    // Emphasis around the curve: the tilt filter with gain G weights the lows by 1 / G and the
    // highs by G; the de-emphasis with 1 / G undoes it.
    constexpr float emphasisFrequency = 1000.0f;
    constexpr float emphasisQ = 0.3f;
    constexpr float dcBlockerFrequency = 5.0f;
}

TapeSaturation::TapeSaturation()
{
    for (size_t factor = 0; factor < 3; ++factor)
        oversamplers.add (new juce::tesk::HalfBandOversampler (2, factor));

    dcBlocker.setMode (juce::tesk::MultiModeStateVariableFilter::highPass);
    dcBlocker.setCutoffFrequency (dcBlockerFrequency);
}

void TapeSaturation::prepare (double newSampleRate, int maximumBlockSize)
{
    using Filter = juce::tesk::SaturatingMultiModeFilter;

    sampleRate = newSampleRate;
    preEmphasisRate = juce::roundToInt (sampleRate);

    preEmphasis.reset();
    preEmphasis.prepare ((double) preEmphasisRate, 2);
    preEmphasis.setType (Filter::tilt);
    preEmphasis.setFrequency (emphasisFrequency);
    preEmphasis.setGain (std::pow (10.0f, -0.875f));
    preEmphasis.setQ (emphasisQ);

    deEmphasis.reset();
    deEmphasis.prepare (sampleRate, 2);
    deEmphasis.setType (Filter::tilt);
    deEmphasis.setFrequency (emphasisFrequency);
    deEmphasis.setGain (juce::Decibels::decibelsToGain (17.5f, -100.0f));
    deEmphasis.setQ (emphasisQ);

    dcBlocker.prepare (sampleRate, 2);

    for (auto* oversampler : oversamplers)
        oversampler->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));

    if (sampleRate == 44100.0 || sampleRate == 48000.0)
        oversamplerIndex = 2;
    else if (sampleRate == 88200.0 || sampleRate == 96000.0)
        oversamplerIndex = 1;
    else
        oversamplerIndex = 0;

    reset();
}

void TapeSaturation::reset()
{
    wasOversampling = highQuality;
    dcBlocker.reset();

    for (auto* oversampler : oversamplers)
        oversampler->reset();

    preEmphasis.reset();
    deEmphasis.reset();
}

juce::tesk::HalfBandOversampler* TapeSaturation::getActiveOversampler() const noexcept
{
    return oversamplers[highQuality ? oversamplerIndex : 0];
}

float TapeSaturation::saturationCurve (float x) noexcept
{
    if (x >= 6.0f)
        return 0.8155334f;

    if (x <= -6.0f)
        return -0.7014933f;

    const auto n = ((((0.002480542f - 0.001198609f * x) * x - 0.17196216f) * x + 0.073829725f) * x - 1.0997399f) * x + 0.099113256f;
    const auto d = ((((7.55892e-5f * x - 0.030292276f) * x + 0.013025492f) * x - 0.81875485f) * x + 0.10031f) * x - 1.0f;
    return n / d + 0.099113256f;
}

void TapeSaturation::applyCurve (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    const auto numSamples = block.getNumSamples();

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* data = block.getChannelPointer (channel);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = saturationCurve (data[i]);
    }
}

void TapeSaturation::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    // Only the channels the filters and oversamplers are prepared for.
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    auto channels = block.getSubsetChannelBlock (0, numChannels);

    channels.multiplyBy (0.5f).multiplyBy (0.25f);
    preEmphasis.process (channels);

    if (highQuality)
    {
        auto& oversampler = *oversamplers.getUnchecked (oversamplerIndex);

        if (! wasOversampling)
            oversampler.reset();

        // The oversampled block always has two channels; a mono block uses the first.
        auto up = oversampler.processSamplesUp (channels);
        applyCurve (up, juce::jmin (numChannels, up.getNumChannels()));
        oversampler.processSamplesDown (channels);
    }
    else
    {
        applyCurve (channels, numChannels);
    }

    wasOversampling = highQuality;

    channels.multiplyBy (4.0f);
    deEmphasis.process (channels);
    dcBlocker.process (channels);
    channels.multiplyBy (2.0f);
}
