#include "processor/TapeSaturation.h"

#include <cmath>

#include "dsp/FloatQuad.h"
#include "dsp/WideVectors.h"
#include "processor/SaturationCurveLanes.h"
#include "processor/WideSaturation.h"

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

namespace
{
    // Emphasis around the curve: the tilt filter with gain G weights the lows by 1 / G and the
    // highs by G; the de-emphasis with 1 / G undoes it.
    constexpr float emphasisFrequency = 1000.0f;
    constexpr float emphasisQ = 0.3f;
    constexpr float dcBlockerFrequency = 5.0f;

    using juce::tesk::FloatPair;

   #if DRIFT_OWL_SIMD_VECTOR
    // FloatQuad's operations under the names saturationCurveLanes uses.
    struct QuadOps
    {
        using Vector = FloatQuad;
        static Vector all (float a) noexcept                         { return FloatQuad::all (a); }
        static Vector min (Vector a, Vector b) noexcept              { return quad::min (a, b); }
        static Vector add (Vector a, Vector b) noexcept              { return quad::add (a, b); }
        static Vector sub (Vector a, Vector b) noexcept              { return quad::sub (a, b); }
        static Vector mul (Vector a, Vector b) noexcept              { return quad::mul (a, b); }
        static Vector div (Vector a, Vector b) noexcept              { return quad::div (a, b); }
        static Vector lessOrEqual (Vector a, Vector b) noexcept      { return quad::lessOrEqual (a, b); }
        static Vector select (Vector m, Vector a, Vector b) noexcept { return quad::select (m, a, b); }
    };
   #endif

    using juce::tesk::FloatQuad;

    /** Runs a four-sample map over the whole groups of four of a stereo block, in place, both
        channels stepping together. Each channel's states are in lanes 0 .. numStates - 1 of its
        register; they are rearranged side by side for the run. */
    template <int numStates>
    void runStereoGroups (const typename juce::tesk::FourSampleMap<numStates>::StereoLoaded& stereo,
                          float* const* channels, size_t whole, FloatQuad (&states)[2]) noexcept
    {
        using Map = typename juce::tesk::FourSampleMap<numStates>::StereoLoaded;
        FloatQuad both[Map::numRegisters];
        both[0] = quad::lowHalves (states[0], states[1]);

        if constexpr (Map::numRegisters == 2)
            both[1] = quad::highHalves (states[0], states[1]);

        auto* const leftChannel = channels[0];
        auto* const rightChannel = channels[1];

        for (size_t i = 0; i < whole; i += 4)
        {
            auto left = FloatQuad::load (leftChannel + i), right = FloatQuad::load (rightChannel + i);
            stereo.step (left, right, both);
            left.store (leftChannel + i);
            right.store (rightChannel + i);
        }

        // (with one register, the upper lanes repeat the lower ones)
        const auto upper = both[Map::numRegisters - 1];
        states[0] = quad::lowHalves (both[0], upper);
        states[1] = quad::highHalves (both[0], upper);
    }

    /** Runs a four-sample map over the whole groups of four of a mono block, in place, its
        states in lanes 0 .. numStates - 1 of the register. */
    template <int numStates>
    void runMonoGroups (const juce::tesk::FourSampleMap<numStates>& map, float* data, size_t whole, FloatQuad& states) noexcept
    {
        const typename juce::tesk::FourSampleMap<numStates>::Loaded mono (map);

        for (size_t i = 0; i < whole; i += 4)
            mono.step (FloatQuad::load (data + i), states).store (data + i);
    }

    /** runStereoGroups on a stereo block, runMonoGroups on a mono one. */
    template <int numStates, size_t numChannels>
    void runWholeGroups (const juce::tesk::FourSampleMap<numStates>& map,
                         const typename juce::tesk::FourSampleMap<numStates>::StereoLoaded& stereo,
                         float* const* channels, size_t whole, FloatQuad (&states)[numChannels]) noexcept
    {
        if constexpr (numChannels == 2)
            runStereoGroups<numStates> (stereo, channels, whole, states);
        else
            runMonoGroups<numStates> (map, channels[0], whole, states[0]);
    }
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

    const auto latency = oversamplerIndex > 0 ? juce::roundToInt (oversamplers[oversamplerIndex]->getLatencyInSamples()) : 0;
    qualitySwitch.prepare (sampleRate, maximumBlockSize, latency);
    plainPath.setSize (2, juce::jmax (1, maximumBlockSize));

    reset();
}

void TapeSaturation::reset()
{
    // At rates without oversampling both paths are the same curve: nothing to switch.
    oversamplerRunning = false;
    stereoMapsReady = false;
    qualitySwitch.reset (highQuality && oversamplerIndex > 0);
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

   #if DRIFT_OWL_SIMD_VECTOR
    if (juce::tesk::WideVectors::available())
        i = WideSaturation::saturate (data, numSamples);

    for (; i + 4 <= numSamples; i += 4)
        quad::store (data + i, saturationCurveLanes<QuadOps> (FloatQuad::load (data + i)));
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

    // The maps step the filters' steady recursions themselves; a ramping mix weight, a
    // saturating state or another dc-blocker mode goes through the filters' own processing.
    // The maps take both channels' mix weights from the first channel's.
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

void TapeSaturation::updateMaps() noexcept
{
    using juce::tesk::stateVariableStepInDouble;
    const auto pre = preEmphasis.getCore(), de = deEmphasis.getCore();
    const auto dc = dcBlocker.getCore();
    const auto preMix = preEmphasis.getMixTargets (0), deMix = deEmphasis.getMixTargets (0);

    // The input's 0.5 * 0.25, the 4 before the de-emphasis and the 2 after the dc blocker are
    // powers of two, exact in the maps as they are on the samples.
    const float preKey[] { pre.g, pre.dampingPlusG, pre.norm, preMix.low, preMix.band, preMix.high };
    if (emphasisMap.update (preKey, 6, [&] (double x, double* z)
        {
            return stateVariableStepInDouble (0.125 * x, z[0], z[1], pre.g, pre.dampingPlusG, pre.norm, preMix.low, preMix.band, preMix.high);
        }))
        emphasisStereo = decltype (emphasisStereo) (emphasisMap);

    const float restoreKey[] { de.g, de.dampingPlusG, de.norm, deMix.low, deMix.band, deMix.high, dc.g, dc.dampingPlusG, dc.norm };
    if (restoreMap.update (restoreKey, 9, [&] (double x, double* z)
        {
            const auto restored = stateVariableStepInDouble (4.0 * x, z[0], z[1], de.g, de.dampingPlusG, de.norm, deMix.low, deMix.band, deMix.high);
            return 2.0 * stateVariableStepInDouble (restored, z[2], z[3], dc.g, dc.dampingPlusG, dc.norm, 0.0f, 0.0f, 1.0f);
        }))
        restoreStereo = decltype (restoreStereo) (restoreMap);
}

template <size_t numChannels>
void TapeSaturation::emphasise (float* const* channels, size_t numSamples) noexcept
{
    FloatQuad states[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
        states[ch] = FloatQuad::of (preEmphasis.getFirstState (ch), preEmphasis.getSecondState (ch), 0.0f, 0.0f);

    // Four samples per step: the recursion waits on one step per four samples instead of
    // four. In stereo both channels step together.
    const auto whole = numSamples - numSamples % 4;
    runWholeGroups (emphasisMap, emphasisStereo, channels, whole, states);

    // The last samples one at a time, with the filter's own steps.
    const auto core = preEmphasis.getCore();
    const auto mix = preEmphasis.getMixTargets (0);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        float z1 = states[ch].lane (0), z2 = states[ch].lane (1);
        auto* data = channels[ch];

        for (size_t i = whole; i < numSamples; ++i)
        {
            const auto y = juce::tesk::stateVariableStep (data[i] * 0.5f * 0.25f, core.g, core.dampingPlusG, core.norm, z1, z2);
            data[i] = mix.low * y.lowPass + mix.band * y.bandPass + mix.high * y.highPass;
        }

        preEmphasis.setState (ch, z1, z2);
    }
}

template <size_t numChannels>
void TapeSaturation::restore (float* const* channels, size_t numSamples) noexcept
{
    // Per channel, the de-emphasis states then the dc blocker's.
    FloatQuad states[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
        states[ch] = FloatQuad::of (deEmphasis.getFirstState (ch), deEmphasis.getSecondState (ch),
                                    dcBlocker.getFirstState (ch), dcBlocker.getSecondState (ch));

    const auto whole = numSamples - numSamples % 4;
    runWholeGroups (restoreMap, restoreStereo, channels, whole, states);

    const auto deCore = deEmphasis.getCore();
    const auto dcCore = dcBlocker.getCore();
    const auto mix = deEmphasis.getMixTargets (0);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        float de1 = states[ch].lane (0), de2 = states[ch].lane (1);
        float dc1 = states[ch].lane (2), dc2 = states[ch].lane (3);
        auto* data = channels[ch];

        for (size_t i = whole; i < numSamples; ++i)
        {
            using juce::tesk::stateVariableStep;
            const auto y = stateVariableStep (data[i] * 4.0f, deCore.g, deCore.dampingPlusG, deCore.norm, de1, de2);
            const auto restored = mix.low * y.lowPass + mix.band * y.bandPass + mix.high * y.highPass;
            data[i] = stateVariableStep (restored, dcCore.g, dcCore.dampingPlusG, dcCore.norm, dc1, dc2).highPass * 2.0f;
        }

        deEmphasis.setState (ch, de1, de2);
        dcBlocker.setState (ch, dc1, dc2);
    }
}

void TapeSaturation::applyOversampledCurve (float* const* channels, size_t numChannels, size_t numSamples) noexcept
{
    auto& oversampler = *oversamplers.getUnchecked (oversamplerIndex);

    if (! oversamplerRunning)
        oversampler.reset();

    oversamplerRunning = true;

    // The oversampled block always has two channels; a mono block uses the first.
    juce::dsp::AudioBlock<float> block (channels, numChannels, numSamples);
    auto up = oversampler.processSamplesUp (block);
    applyCurve (up, juce::jmin (numChannels, up.getNumChannels()));
    oversampler.processSamplesDown (block);
}

void TapeSaturation::applyCurves (float* const* channels, size_t numChannels, size_t numSamples) noexcept
{
    qualitySwitch.setOversampled (highQuality && oversamplerIndex > 0);
    qualitySwitch.push (channels, numChannels, numSamples);

    if (qualitySwitch.isPlain())
    {
        oversamplerRunning = false;

        for (size_t ch = 0; ch < numChannels; ++ch)
            saturate (channels[ch], numSamples);

        return;
    }

    if (qualitySwitch.isOversampled())
    {
        applyOversampledCurve (channels, numChannels, numSamples);
        return;
    }

    // Switching: both paths run, the plain one on its delayed input, and are blended.
    float* plain[] { plainPath.getWritePointer (0), plainPath.getWritePointer (1) };
    qualitySwitch.readPlainInput (plain, numChannels, numSamples);

    for (size_t ch = 0; ch < numChannels; ++ch)
        saturate (plain[ch], numSamples);

    applyOversampledCurve (channels, numChannels, numSamples);
    qualitySwitch.blend (channels, plain, numChannels, numSamples);
}

template <size_t numChannels>
void TapeSaturation::processWithMaps (float* const* channels, size_t numSamples) noexcept
{

    // The emphasis, the curve and the restoring filters each go over the whole block in a
    // loop of their own: short loops whose steps the processor overlaps better than one long
    // one. Each filter's recursion is the same either way.
    emphasise<numChannels> (channels, numSamples);

    applyCurves (channels, numChannels, numSamples);
    restore<numChannels> (channels, numSamples);
}

void TapeSaturation::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    // Only the channels the filters and oversamplers are prepared for.
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    auto channels = block.getSubsetChannelBlock (0, numChannels);
    float* pointers[] { channels.getChannelPointer (0), channels.getChannelPointer (numChannels - 1) };

    // Steady filters run as four-sample maps, both channels at once; a ramping mix weight, a
    // saturating state or another dc-blocker mode goes through the filters' own processing.
    // Only prepare sets the filters, so once they are steady with the maps made from them
    // they stay so until the next preparation.
    if (numChannels == 2 && (stereoMapsReady || canRunStereoPasses (numChannels)))
    {
        if (! stereoMapsReady)
        {
            updateMaps();
            stereoMapsReady = true;
        }

        processWithMaps<2> (pointers, channels.getNumSamples());
    }
    else if (numChannels == 1 && canRunMonoPass())
    {
        updateMaps();
        processWithMaps<1> (pointers, channels.getNumSamples());
    }
    else
    {
        channels.multiplyBy (0.5f).multiplyBy (0.25f);
        preEmphasis.process (channels);

        applyCurves (pointers, numChannels, channels.getNumSamples());
        channels.multiplyBy (4.0f);
        deEmphasis.process (channels);
        dcBlocker.process (channels);
        channels.multiplyBy (2.0f);
    }
}
