#include "processor/TapeSaturation.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

    /** Four floats worked on side by side: an SSE register where the target has SSE, four
        plain floats elsewhere, with the same IEEE operation on every lane. */
    struct Quad
    {
       #if JUCE_USE_SSE_INTRINSICS
        __m128 v;

        static Quad of (float a, float b, float c, float d) noexcept  { return { _mm_setr_ps (a, b, c, d) }; }
        static Quad load (const float* p) noexcept                    { return { _mm_loadu_ps (p) }; }
        static Quad loadAligned (const float* p) noexcept             { return { _mm_load_ps (p) }; }
        void store (float* p) const noexcept                          { _mm_storeu_ps (p, v); }
        float lane (int i) const noexcept
        {
            alignas (16) float f[4];
            _mm_store_ps (f, v);
            return f[i];
        }
        /** Lane i in all four lanes. */
        template <int i>
        Quad spread() const noexcept                                  { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (i, i, i, i)) }; }

        friend Quad operator+ (Quad a, Quad b) noexcept  { return { _mm_add_ps (a.v, b.v) }; }
        friend Quad operator* (Quad a, Quad b) noexcept  { return { _mm_mul_ps (a.v, b.v) }; }
       #else
        float v[4];

        static Quad of (float a, float b, float c, float d) noexcept  { return { { a, b, c, d } }; }
        static Quad load (const float* p) noexcept                    { return { { p[0], p[1], p[2], p[3] } }; }
        static Quad loadAligned (const float* p) noexcept             { return load (p); }
        void store (float* p) const noexcept                          { for (int i = 0; i < 4; ++i) p[i] = v[i]; }
        float lane (int i) const noexcept                             { return v[i]; }
        template <int i>
        Quad spread() const noexcept                                  { return { { v[i], v[i], v[i], v[i] } }; }

        friend Quad operator+ (Quad a, Quad b) noexcept  { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
        friend Quad operator* (Quad a, Quad b) noexcept  { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
       #endif
    };

    Quad curveQuad (Quad x) noexcept
    {
       #if JUCE_USE_SSE_INTRINSICS
        return { curveFour (x.v) };
       #else
        return Quad::of (TapeSaturation::saturationCurve (x.v[0]), TapeSaturation::saturationCurve (x.v[1]),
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

    /** A four-sample map in registers (see TapeSaturation::BlockForm). */
    template <int numStates>
    struct QuadForm
    {
        template <typename Form>
        explicit QuadForm (const Form& form) noexcept
        {
            for (int j = 0; j < 4; ++j)
            {
                d[j] = Quad::loadAligned (form.d[j]);
                b[j] = Quad::loadAligned (form.b[j]);
            }

            for (int i = 0; i < numStates; ++i)
            {
                c[i] = Quad::loadAligned (form.c[i]);
                e[i] = Quad::loadAligned (form.e[i]);
            }
        }

        /** Four inputs to four outputs; the states move four samples on. */
        Quad step (Quad x, Quad& states) const noexcept
        {
            const auto s0 = states.spread<0>(), s1 = states.spread<1>();
            const auto x0 = x.spread<0>(), x1 = x.spread<1>(), x2 = x.spread<2>(), x3 = x.spread<3>();
            const auto driven = (b[0] * x0 + b[1] * x1) + (b[2] * x2 + b[3] * x3);
            const auto fromInputs = (d[0] * x0 + d[1] * x1) + (d[2] * x2 + d[3] * x3);

            if constexpr (numStates == 2)
            {
                const auto y = (c[0] * s0 + c[1] * s1) + fromInputs;
                states = (states + driven) + (e[0] * s0 + e[1] * s1);
                return y;
            }
            else
            {
                const auto s2 = states.spread<2>(), s3 = states.spread<3>();
                const auto y = ((c[0] * s0 + c[1] * s1) + (c[2] * s2 + c[3] * s3)) + fromInputs;
                states = (states + driven) + ((e[0] * s0 + e[1] * s1) + (e[2] * s2 + e[3] * s3));
                return y;
            }
        }

        Quad d[4], b[4], c[numStates], e[numStates];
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

template <int numStates>
template <typename Step>
void TapeSaturation::BlockForm<numStates>::update (const float (&newKey)[9], Step&& step) noexcept
{
    if (std::equal (std::begin (newKey), std::end (newKey), std::begin (key)))
        return;

    std::copy (std::begin (newKey), std::end (newKey), std::begin (key));

    // Four steps from a given state and one input at 1 (or none): by superposition each run
    // gives one column of the map.
    const auto run = [&] (int unitState, int impulse, float* outputs, double* states)
    {
        for (int i = 0; i < numStates; ++i)
            states[i] = i == unitState ? 1.0 : 0.0;

        for (int k = 0; k < 4; ++k)
            outputs[k] = (float) step (k == impulse ? 1.0 : 0.0, states);
    };

    for (int i = 0; i < numStates; ++i)
    {
        double states[numStates];
        run (i, -1, c[i], states);

        // The change of the states rather than the states themselves: the slow filters' maps
        // are close to the identity, and the difference keeps its precision in single.
        for (int lane = 0; lane < 4; ++lane)
            e[i][lane] = lane < numStates ? (float) (states[lane] - (lane == i ? 1.0 : 0.0)) : 0.0f;
    }

    for (int j = 0; j < 4; ++j)
    {
        double states[numStates];
        run (-1, j, d[j], states);

        for (int lane = 0; lane < 4; ++lane)
            b[j][lane] = lane < numStates ? (float) states[lane] : 0.0f;
    }
}

void TapeSaturation::updateBlockForms() noexcept
{
    // One sample of a state-variable filter in double precision, mixing its outputs.
    const auto filterStep = [] (double x, double& z1, double& z2, const float* k)
    {
        const double g = k[0], dampingPlusG = k[1], norm = k[2];
        const auto hp = norm * (x - dampingPlusG * z1 - z2);
        const auto bp = g * hp + z1;
        z1 = bp + g * hp;
        const auto lp = g * bp + z2;
        z2 = lp + g * bp;
        return (double) k[3] * lp + (double) k[4] * bp + (double) k[5] * hp;
    };

    const auto pre = preEmphasis.getCore(), de = deEmphasis.getCore();
    const auto dc = dcBlocker.getCore();
    const auto preMix = preEmphasis.getMixTargets (0), deMix = deEmphasis.getMixTargets (0);

    // The input's 0.5 * 0.25, the 4 before the de-emphasis and the 2 after the dc blocker are
    // powers of two, exact in the maps as they are on the samples.
    const float preKey[9] { pre.g, pre.dampingPlusG, pre.norm, preMix.low, preMix.band, preMix.high, 0.0f, 0.0f, 0.0f };
    emphasisBlock.update (preKey, [&] (double x, double* z) { return filterStep (0.125 * x, z[0], z[1], preKey); });

    const float restoreKey[9] { de.g, de.dampingPlusG, de.norm, deMix.low, deMix.band, deMix.high, dc.g, dc.dampingPlusG, dc.norm };
    const float highPass[6] { dc.g, dc.dampingPlusG, dc.norm, 0.0f, 0.0f, 1.0f };
    restoreBlock.update (restoreKey, [&] (double x, double* z)
    {
        const auto restored = filterStep (4.0 * x, z[0], z[1], restoreKey);
        return 2.0 * filterStep (restored, z[2], z[3], highPass);
    });
}

template <size_t numChannels>
void TapeSaturation::saturateAtBaseRate (float* const* channels, size_t numSamples) noexcept
{
    const QuadForm<2> emphasis (emphasisBlock);
    const QuadForm<4> restore (restoreBlock);
    Quad preStates[numChannels], restoreStates[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        preStates[ch] = Quad::of (preEmphasis.getFirstState (ch), preEmphasis.getSecondState (ch), 0.0f, 0.0f);
        restoreStates[ch] = Quad::of (deEmphasis.getFirstState (ch), deEmphasis.getSecondState (ch),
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
            curveQuad (emphasis.step (Quad::load (data), preStates[ch])).store (data);
        }
    }

    for (size_t i = 0; i < whole; i += 4)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = channels[ch] + i;
            restore.step (Quad::load (data), restoreStates[ch]).store (data);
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
        updateBlockForms();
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
