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

    using juce::tesk::FloatPair;

   #if JUCE_USE_SSE_INTRINSICS
    /** saturationCurve on four values, with the same operations in the same order, so every
        lane gives its result bit for bit; the held ends are blended in afterwards (whatever the
        rational part gives beyond +-6 is discarded). */
    inline __m128 curveFour (__m128 x) noexcept
    {
        const auto c = [] (float v) { return _mm_set1_ps (v); };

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

        const auto above = _mm_cmpge_ps (x, c (6.0f));
        const auto below = _mm_cmple_ps (x, c (-6.0f));
        y = _mm_or_ps (_mm_andnot_ps (above, y), _mm_and_ps (above, c (0.8155334f)));
        return _mm_or_ps (_mm_andnot_ps (below, y), _mm_and_ps (below, c (-0.7014933f)));
    }
   #endif

    using juce::tesk::FloatQuad;

    FloatQuad curveQuad (FloatQuad x) noexcept
    {
       #if JUCE_USE_SSE_INTRINSICS
        return { curveFour (x.v) };
       #else
        return FloatQuad::of (TapeSaturation::saturationCurve (x.v[0]), TapeSaturation::saturationCurve (x.v[1]),
                              TapeSaturation::saturationCurve (x.v[2]), TapeSaturation::saturationCurve (x.v[3]));
       #endif
    }

    /** Stores a channel's two states into a filter, snapped out of the denormal range as the
        filters do after every block. */
    template <typename Filter>
    void giveBackState (float first, float second, Filter& filter, size_t channel) noexcept
    {
        juce::dsp::util::snapToZero (first);
        juce::dsp::util::snapToZero (second);
        filter.setState (channel, first, second);
    }

    void storePair (FloatPair x, float* left, float* right, size_t i) noexcept
    {
        left[i] = x.first();
        right[i] = x.second();
    }

    /** Stores the two lanes' states into channels 0 and 1 of a filter, snapped out of the
        denormal range as the filters do after every block. */
    template <typename Filter>
    void giveBackStates (FloatPair z1, FloatPair z2, Filter& filter) noexcept
    {
        float firsts[2], seconds[2];
        z1.store (firsts);
        z2.store (seconds);

        for (auto* v : { &firsts[0], &firsts[1], &seconds[0], &seconds[1] })
            juce::dsp::util::snapToZero (*v);

        filter.setState (0, firsts[0], seconds[0]);
        filter.setState (1, firsts[1], seconds[1]);
    }

    /** Both channels of a two-channel emphasis filter with steady mix weights, stepped in the
        two lanes of a pair: each lane computes exactly what the filter's own processing does.
        The states are taken from the filter and given back after the block. */
    struct EmphasisPair
    {
        explicit EmphasisPair (const juce::tesk::SaturatingMultiModeFilter& filter) noexcept
        {
            const auto core = filter.getCore();
            const auto left = filter.getMixTargets (0), right = filter.getMixTargets (1);
            g = FloatPair::both (core.g);
            sum = FloatPair::both (core.dampingPlusG);
            norm = FloatPair::both (core.norm);
            low = FloatPair::of (left.low, right.low);
            band = FloatPair::of (left.band, right.band);
            high = FloatPair::of (left.high, right.high);
            z1 = FloatPair::of (filter.getFirstState (0), filter.getFirstState (1));
            z2 = FloatPair::of (filter.getSecondState (0), filter.getSecondState (1));
        }

        FloatPair step (FloatPair x) noexcept
        {
            const auto y = juce::tesk::stateVariableStep (x, g, sum, norm, z1, z2);
            return low * y.lowPass + band * y.bandPass + high * y.highPass;
        }

        void giveBack (juce::tesk::SaturatingMultiModeFilter& filter) const noexcept  { giveBackStates (z1, z2, filter); }

        FloatPair g, sum, norm, low, band, high, z1, z2;
    };

    /** The same for the two channels of the high-pass state-variable filter. */
    struct HighPassPair
    {
        explicit HighPassPair (const juce::tesk::MultiModeStateVariableFilter& filter) noexcept
        {
            const auto core = filter.getCore();
            g = FloatPair::both (core.g);
            sum = FloatPair::both (core.dampingPlusG);
            norm = FloatPair::both (core.norm);
            z1 = FloatPair::of (filter.getFirstState (0), filter.getFirstState (1));
            z2 = FloatPair::of (filter.getSecondState (0), filter.getSecondState (1));
        }

        FloatPair step (FloatPair x) noexcept
        {
            return juce::tesk::stateVariableStep (x, g, sum, norm, z1, z2).highPass;
        }

        void giveBack (juce::tesk::MultiModeStateVariableFilter& filter) const noexcept  { giveBackStates (z1, z2, filter); }

        FloatPair g, sum, norm, z1, z2;
    };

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
    for (; i + 4 <= numSamples; i += 4)
        _mm_storeu_ps (data + i, curveFour (_mm_loadu_ps (data + i)));
   #endif

    for (; i < numSamples; ++i)
        data[i] = saturationCurve (data[i]);
}

void TapeSaturation::applyCurve (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
        saturate (block.getChannelPointer (channel), block.getNumSamples());
}

bool TapeSaturation::canRunStereoPasses (size_t numChannels) const noexcept
{
    using Filter = juce::tesk::SaturatingMultiModeFilter;

    // The passes step the filters' steady recursions themselves; a ramping mix weight, a
    // saturating state or another dc-blocker mode goes through the filters' own processing.
    // The base-rate pass takes both channels' mix weights from the first channel's.
    const auto steady = [] (const Filter& f)
    {
        const auto a = f.getMixTargets (0), b = f.getMixTargets (1);
        return ! f.isSaturating() && ! f.isMixSmoothing (0) && ! f.isMixSmoothing (1)
            && a.low == b.low && a.band == b.band && a.high == b.high;
    };
    return numChannels == 2 && steady (preEmphasis) && steady (deEmphasis)
        && dcBlocker.getMode() == juce::tesk::MultiModeStateVariableFilter::highPass;
}

bool TapeSaturation::canRunMonoPass() const noexcept
{
    const auto steady = [] (const juce::tesk::SaturatingMultiModeFilter& f) { return ! f.isSaturating() && ! f.isMixSmoothing (0); };
    return steady (preEmphasis) && steady (deEmphasis)
        && dcBlocker.getMode() == juce::tesk::MultiModeStateVariableFilter::highPass;
}

void TapeSaturation::emphasiseStereo (float* left, float* right, size_t numSamples) noexcept
{
    EmphasisPair pre (preEmphasis);
    const auto half = FloatPair::both (0.5f), quarter = FloatPair::both (0.25f);

    for (size_t i = 0; i < numSamples; ++i)
        storePair (pre.step (FloatPair::gather (left, right, i) * half * quarter), left, right, i);

    pre.giveBack (preEmphasis);
}

void TapeSaturation::restoreStereo (float* left, float* right, size_t numSamples) noexcept
{
    EmphasisPair de (deEmphasis);
    HighPassPair dc (dcBlocker);
    const auto four = FloatPair::both (4.0f), two = FloatPair::both (2.0f);

    // The de-emphasis runs one sample ahead of the dc blocker, so that every iteration steps
    // two independent recursions and the processor overlaps their latencies.
    auto pending = de.step (FloatPair::gather (left, right, 0) * four);

    for (size_t i = 1; i < numSamples; ++i)
    {
        const auto next = de.step (FloatPair::gather (left, right, i) * four);
        storePair (dc.step (pending) * two, left, right, i - 1);
        pending = next;
    }

    storePair (dc.step (pending) * two, left, right, numSamples - 1);
    de.giveBack (deEmphasis);
    dc.giveBack (dcBlocker);
}

void TapeSaturation::updateMaps() noexcept
{
    using juce::tesk::stateVariableStepInDouble;
    const auto pre = preEmphasis.getCore(), de = deEmphasis.getCore();
    const auto dc = dcBlocker.getCore();
    const auto preMix = preEmphasis.getMixTargets (0), deMix = deEmphasis.getMixTargets (0);

    // The input's 0.5 * 0.25, the 4 before the de-emphasis and the 2 after the dc blocker are
    // powers of two, exact in the maps as they are on the samples.
    const float preKey[] { pre.g, pre.dampingPlusG, pre.norm, preMix.low, preMix.band, preMix.high };
    emphasisMap.update (preKey, 6, [&] (double x, double* z)
    {
        return stateVariableStepInDouble (0.125 * x, z[0], z[1], pre.g, pre.dampingPlusG, pre.norm, preMix.low, preMix.band, preMix.high);
    });

    const float restoreKey[] { de.g, de.dampingPlusG, de.norm, deMix.low, deMix.band, deMix.high, dc.g, dc.dampingPlusG, dc.norm };
    restoreMap.update (restoreKey, 9, [&] (double x, double* z)
    {
        const auto restored = stateVariableStepInDouble (4.0 * x, z[0], z[1], de.g, de.dampingPlusG, de.norm, deMix.low, deMix.band, deMix.high);
        return 2.0 * stateVariableStepInDouble (restored, z[2], z[3], dc.g, dc.dampingPlusG, dc.norm, 0.0f, 0.0f, 1.0f);
    });
}

template <size_t numChannels>
void TapeSaturation::saturateAtBaseRate (float* const* channels, size_t numSamples) noexcept
{
    const juce::tesk::FourSampleMap<2>::Loaded emphasis (emphasisMap);
    const juce::tesk::FourSampleMap<4>::Loaded restore (restoreMap);
    FloatQuad preStates[numChannels], restoreStates[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        preStates[ch] = FloatQuad::of (preEmphasis.getFirstState (ch), preEmphasis.getSecondState (ch), 0.0f, 0.0f);
        restoreStates[ch] = FloatQuad::of (deEmphasis.getFirstState (ch), deEmphasis.getSecondState (ch),
                                      dcBlocker.getFirstState (ch), dcBlocker.getSecondState (ch));
    }

    // Four samples per step of each part, the channels side by side: every recursion waits
    // on one step per four samples, and the curve runs on four at once. The emphasis and the
    // curve go over the block first, then the de-emphasis and dc blocker: two short loops
    // whose steps the processor overlaps better than one long one.
    const auto whole = numSamples - numSamples % 4;

    for (size_t i = 0; i < whole; i += 4)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = channels[ch] + i;
            curveQuad (emphasis.step (FloatQuad::load (data), preStates[ch])).store (data);
        }
    }

    for (size_t i = 0; i < whole; i += 4)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = channels[ch] + i;
            restore.step (FloatQuad::load (data), restoreStates[ch]).store (data);
        }
    }

    // The last samples one at a time, with the filters' own steps.
    const auto preCore = preEmphasis.getCore(), deCore = deEmphasis.getCore();
    const auto dcCore = dcBlocker.getCore();
    const auto preMix = preEmphasis.getMixTargets (0), deMix = deEmphasis.getMixTargets (0);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        float pre1 = preStates[ch].lane (0), pre2 = preStates[ch].lane (1);
        float de1 = restoreStates[ch].lane (0), de2 = restoreStates[ch].lane (1);
        float dc1 = restoreStates[ch].lane (2), dc2 = restoreStates[ch].lane (3);
        auto* data = channels[ch];

        for (size_t i = whole; i < numSamples; ++i)
        {
            using juce::tesk::stateVariableStep;
            const auto a = stateVariableStep (data[i] * 0.5f * 0.25f, preCore.g, preCore.dampingPlusG, preCore.norm, pre1, pre2);
            const auto emphasised = preMix.low * a.lowPass + preMix.band * a.bandPass + preMix.high * a.highPass;
            const auto b = stateVariableStep (saturationCurve (emphasised) * 4.0f, deCore.g, deCore.dampingPlusG, deCore.norm, de1, de2);
            const auto restored = deMix.low * b.lowPass + deMix.band * b.bandPass + deMix.high * b.highPass;
            data[i] = stateVariableStep (restored, dcCore.g, dcCore.dampingPlusG, dcCore.norm, dc1, dc2).highPass * 2.0f;
        }

        giveBackState (pre1, pre2, preEmphasis, ch);
        giveBackState (de1, de2, deEmphasis, ch);
        giveBackState (dc1, dc2, dcBlocker, ch);
    }
}
void TapeSaturation::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    // Only the channels the filters and oversamplers are prepared for.
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    auto channels = block.getSubsetChannelBlock (0, numChannels);
    const auto numSamples = channels.getNumSamples();
    auto* left = channels.getChannelPointer (0);
    auto* right = channels.getChannelPointer (numChannels - 1);

    // A stereo block works on both channels at once: at the base rate in one pass, with the
    // oversampler in a pass before it (the gain and the pre-emphasis) and one after it (the
    // gain, the de-emphasis, the dc blocker and the output gain).
    const auto stereo = canRunStereoPasses (numChannels);

    if (! highQuality && (stereo || (numChannels == 1 && canRunMonoPass())))
    {
        updateMaps();
        float* pointers[] { left, right };

        if (stereo)
            saturateAtBaseRate<2> (pointers, numSamples);
        else
            saturateAtBaseRate<1> (pointers, numSamples);
    }
    else
    {
        if (stereo)
        {
            emphasiseStereo (left, right, numSamples);
        }
        else
        {
            channels.multiplyBy (0.5f).multiplyBy (0.25f);
            preEmphasis.process (channels);
        }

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

        if (stereo)
        {
            restoreStereo (left, right, numSamples);
        }
        else
        {
            channels.multiplyBy (4.0f);
            deEmphasis.process (channels);
            dcBlocker.process (channels);
            channels.multiplyBy (2.0f);
        }
    }

    wasOversampling = highQuality;
}
