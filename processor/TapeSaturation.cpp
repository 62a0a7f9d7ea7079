#include "processor/TapeSaturation.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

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

void TapeSaturation::saturate (float* data, size_t numSamples) noexcept
{
    size_t i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    // Four samples at a time with the same operations in the same order as saturationCurve,
    // so every lane gives its result bit for bit; the held ends are blended in afterwards
    // (whatever the rational part gives beyond +-6 is discarded).
    const auto c = [] (float v) { return _mm_set1_ps (v); };
    const auto upperLimit = c (6.0f), lowerLimit = c (-6.0f);
    const auto upperValue = c (0.8155334f), lowerValue = c (-0.7014933f);

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto x = _mm_loadu_ps (data + i);
        auto n = _mm_sub_ps (c (0.002480542f), _mm_mul_ps (c (0.001198609f), x));
        n = _mm_sub_ps (_mm_mul_ps (n, x), c (0.17196216f));
        n = _mm_add_ps (_mm_mul_ps (n, x), c (0.073829725f));
        n = _mm_sub_ps (_mm_mul_ps (n, x), c (1.0997399f));
        n = _mm_add_ps (_mm_mul_ps (n, x), c (0.099113256f));
        auto d = _mm_sub_ps (_mm_mul_ps (c (7.55892e-5f), x), c (0.030292276f));
        d = _mm_add_ps (_mm_mul_ps (d, x), c (0.013025492f));
        d = _mm_sub_ps (_mm_mul_ps (d, x), c (0.81875485f));
        d = _mm_add_ps (_mm_mul_ps (d, x), c (0.10031f));
        d = _mm_sub_ps (_mm_mul_ps (d, x), c (1.0f));
        auto y = _mm_add_ps (_mm_div_ps (n, d), c (0.099113256f));

        const auto above = _mm_cmpge_ps (x, upperLimit);
        const auto below = _mm_cmple_ps (x, lowerLimit);
        y = _mm_or_ps (_mm_andnot_ps (above, y), _mm_and_ps (above, upperValue));
        y = _mm_or_ps (_mm_andnot_ps (below, y), _mm_and_ps (below, lowerValue));
        _mm_storeu_ps (data + i, y);
    }
   #endif

    for (; i < numSamples; ++i)
        data[i] = saturationCurve (data[i]);
}

void TapeSaturation::applyCurve (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
        saturate (block.getChannelPointer (channel), block.getNumSamples());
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
