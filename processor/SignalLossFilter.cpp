#include "processor/SignalLossFilter.h"

#include "dsp/FilterCutoff.h"
#include "dsp/RandomBlock.h"

#include <cmath>

SignalLossFilter::SignalLossFilter()
{
    random.setSeedRandomly();
    updateLowestFromNoise();

    for (int channel = 0; channel < 2; ++channel)
    {
        lowPass[channel].setCutoffFrequency (lowPass[channel].cutoff, sampleRate);

        auto* noise = noiseFilters.add (new juce::tesk::MultiModeStateVariableFilter());
        noise->setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
        noise->setResonance (0.707f);

        auto* shelf = shelves.add (new juce::tesk::SaturatingMultiModeFilter());
        shelf->setType (juce::tesk::SaturatingMultiModeFilter::lowShelf);
        shelf->setFrequency (100.0f);
    }
}

namespace
{
    // The wandering cutoff is 10^(lowLog..highLog): 20 kHz for noise at or below 0, down to
    // 1 kHz for noise at 1.
    const auto lowLog = std::log10 (1000.0f);
    const auto highLog = std::log10 (SignalLossFilter::highestCutoff);
    const auto highestTarget = std::pow (10.0f, highLog);
}

void SignalLossFilter::setAmount (float x) noexcept
{
    const auto lowest = std::log10 (100.0f);
    lowestCutoff = std::pow (10.0f, (std::log10 (offCutoff) - lowest) * (1.0f - x) + lowest);
    updateLowestFromNoise();
}

void SignalLossFilter::updateLowestFromNoise() noexcept
{
    // The noise value where the target cutoff crosses lowestCutoff, plus a margin far wider
    // than the rounding of the target's exponent and power: any noise above it gives a target
    // below lowestCutoff, so the cutoff is lowestCutoff without computing the power. A
    // lowestCutoff of 0 or NaN gives infinity or NaN, which never skips.
    const auto crossing = (std::log10 ((double) lowestCutoff) - (double) highLog) / (double) (lowLog - highLog);
    lowestFromNoise = (float) (crossing + 1.0e-4);
}

void SignalLossFilter::setNoiseSettings (float cutoffHz, float linearShelfGain) noexcept
{
    shelfGain.store (linearShelfGain);
    settingsChanged.store (true);
    noiseCutoff.store (cutoffHz);
    settingsChanged.store (true);
}

void SignalLossFilter::applyNoiseSettings() noexcept
{
    const auto cutoff = noiseCutoff.load();
    // The shelf's response takes the square root of its gain, so a gain of 0 or less (which
    // would give NaN) is held at -100 dB.
    const auto gain = juce::jmax (shelfGain.load(), 1.0e-5f);

    for (auto* filter : noiseFilters)
        filter->setCutoffFrequency (cutoff);

    for (auto* shelf : shelves)
        shelf->setGain (gain);
}

float SignalLossFilter::getCutoff (int channel) const noexcept
{
    return lowPass[juce::jlimit (0, 1, channel)].cutoff;
}

void SignalLossFilter::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    settingsChanged.exchange (false);
    applyNoiseSettings();

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& filter = lowPass[channel];
        filter.s = 0.0f;
        filter.setCutoffFrequency (juce::tesk::FilterCutoff::limit (filter.cutoff, sampleRate), sampleRate);

        auto& noise = *noiseFilters.getUnchecked (channel);
        noise.prepare (sampleRate, 1);
        noise.setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
        noise.setResonance (0.707f);
        noise.reset();

        auto& shelf = *shelves.getUnchecked (channel);
        shelf.prepare (sampleRate, 1);
        shelf.setType (juce::tesk::SaturatingMultiModeFilter::lowShelf);
        shelf.setFrequency (100.0f);
        shelf.reset();

        counters[channel] = 0;
    }

    noiseBuffer.assign ((size_t) (2 * juce::jmax (1, maximumBlockSize)), 0.0f);
}

void SignalLossFilter::reset()
{
    for (int channel = 0; channel < 2; ++channel)
    {
        lowPass[channel].s = 0.0f;
        noiseFilters.getUnchecked (channel)->reset();
        shelves.getUnchecked (channel)->reset();
    }
}

void SignalLossFilter::moveCutoff (size_t channel, float n) noexcept
{
    const auto h = juce::jlimit (0.0f, 1.0f, n);
    float cutoff;

    if (h > lowestFromNoise)
    {
        cutoff = lowestCutoff;
    }
    else
    {
        // The noise sits at or below 0 about half the time, where the exponent is highLog itself.
        const auto t = h == 0.0f ? highestTarget : std::pow (10.0f, (lowLog - highLog) * h + highLog);
        cutoff = lowestCutoff > t ? lowestCutoff : juce::jmin (t, highestCutoff);
    }

    // 20 kHz is above half of rates up to 40 kHz, where the filter would be unstable.
    const auto limited = juce::tesk::FilterCutoff::limit (cutoff, sampleRate);
    auto& filter = lowPass[channel];

    // The same cutoff gives the same coefficient: skip its tan.
    if (limited != filter.cutoff)
        filter.setCutoffFrequency (limited, sampleRate);
}

float SignalLossFilter::processOne (size_t channel, float white, float x) noexcept
{
    auto& counter = counters[channel];
    const auto n = noiseFilters.getUnchecked ((int) channel)->processSample (
                       shelves.getUnchecked ((int) channel)->processSample (white));

    if (counter == 0)
        moveCutoff (channel, n);

    if (++counter >= updateInterval)
        counter = 0;

    return lowPass[channel].processSample (x);
}

/** The state of a stereo block's run in lanes (lane 0 the left channel, lane 1 the right):
    the shelf, the noise low-pass and the wandering low-pass of each channel, stepped with
    exactly the arithmetic of their per-sample forms. */
struct SignalLossFilter::StereoRun
{
    using FloatPair = juce::tesk::FloatPair;

    StereoRun (SignalLossFilter& f, size_t numSamples) noexcept
        : owner (f),
          shelfL (*f.shelves.getUnchecked (0)), shelfR (*f.shelves.getUnchecked (1)),
          noiseL (*f.noiseFilters.getUnchecked (0)), noiseR (*f.noiseFilters.getUnchecked (1))
    {
        // The noise is drawn in the order of the channel-by-channel loop: all of the left
        // channel's values, then all of the right's. The right channel's run starts where the
        // left's ends, so the two are drawn sample by sample from two copies of the generator,
        // and the generator is left where the right channel's run ends.
        seedL = static_cast<uint64_t> (f.random.getSeed());
        seedR = juce::tesk::RandomBlock::skip (seedL, numSamples);

        const auto shelfCoreL = shelfL.getCore(), shelfCoreR = shelfR.getCore();
        const auto mixL = shelfL.getMixTargets (0), mixR = shelfR.getMixTargets (0);
        const auto noiseCoreL = noiseL.getCore(), noiseCoreR = noiseR.getCore();

        shelfG = FloatPair::of (shelfCoreL.g, shelfCoreR.g);
        shelfSum = FloatPair::of (shelfCoreL.dampingPlusG, shelfCoreR.dampingPlusG);
        shelfNorm = FloatPair::of (shelfCoreL.norm, shelfCoreR.norm);
        low = FloatPair::of (mixL.low, mixR.low);
        band = FloatPair::of (mixL.band, mixR.band);
        high = FloatPair::of (mixL.high, mixR.high);
        noiseG = FloatPair::of (noiseCoreL.g, noiseCoreR.g);
        noiseSum = FloatPair::of (noiseCoreL.dampingPlusG, noiseCoreR.dampingPlusG);
        noiseNorm = FloatPair::of (noiseCoreL.norm, noiseCoreR.norm);

        shelf1 = FloatPair::of (shelfL.getFirstState (0), shelfR.getFirstState (0));
        shelf2 = FloatPair::of (shelfL.getSecondState (0), shelfR.getSecondState (0));
        noise1 = FloatPair::of (noiseL.getFirstState (0), noiseR.getFirstState (0));
        noise2 = FloatPair::of (noiseL.getSecondState (0), noiseR.getSecondState (0));
        G = FloatPair::of (f.lowPass[0].G, f.lowPass[1].G);
        s = FloatPair::of (f.lowPass[0].s, f.lowPass[1].s);
        counterL = f.counters[0];
        counterR = f.counters[1];
    }

    /** One sample: draws and steps the noise, moves the cutoffs when due, and low-passes x. */
    FloatPair step (FloatPair x) noexcept
    {
        using juce::tesk::RandomBlock;
        seedL = RandomBlock::step (seedL);
        seedR = RandomBlock::step (seedR);
        const auto white = FloatPair::both (2.0f) * FloatPair::of (RandomBlock::toFloat (seedL), RandomBlock::toFloat (seedR))
                         - FloatPair::both (1.0f);
        const auto shelved = juce::tesk::stateVariableStep (white, shelfG, shelfSum, shelfNorm, shelf1, shelf2);
        const auto boosted = low * shelved.lowPass + band * shelved.bandPass + high * shelved.highPass;
        const auto n = juce::tesk::stateVariableStep (boosted, noiseG, noiseSum, noiseNorm, noise1, noise2).lowPass;

        if (counterL == 0 || counterR == 0)
        {
            if (counterL == 0)
                owner.moveCutoff (0, n.first());

            if (counterR == 0)
                owner.moveCutoff (1, n.second());

            G = FloatPair::of (owner.lowPass[0].G, owner.lowPass[1].G);
        }

        if (++counterL >= owner.updateInterval)
            counterL = 0;

        if (++counterR >= owner.updateInterval)
            counterR = 0;

        const auto v = G * (x - s);
        const auto y = v + s;
        s = y + v;
        return y;
    }

    /** Hands the states back to the filters. */
    void finish() noexcept
    {
        owner.random.setSeed (static_cast<juce::int64> (seedR));
        shelfL.setState (0, shelf1.first(), shelf2.first());
        shelfR.setState (0, shelf1.second(), shelf2.second());
        noiseL.setState (0, noise1.first(), noise2.first());
        noiseR.setState (0, noise1.second(), noise2.second());
        owner.lowPass[0].s = s.first();
        owner.lowPass[1].s = s.second();
        owner.counters[0] = counterL;
        owner.counters[1] = counterR;

        for (auto& filter : owner.lowPass)
            juce::dsp::util::snapToZero (filter.s);
    }

    SignalLossFilter& owner;
    juce::tesk::SaturatingMultiModeFilter& shelfL;
    juce::tesk::SaturatingMultiModeFilter& shelfR;
    juce::tesk::MultiModeStateVariableFilter& noiseL;
    juce::tesk::MultiModeStateVariableFilter& noiseR;
    uint64_t seedL = 0, seedR = 0;
    FloatPair shelfG, shelfSum, shelfNorm, low, band, high, noiseG, noiseSum, noiseNorm;
    FloatPair shelf1, shelf2, noise1, noise2, G, s;
    int counterL = 0, counterR = 0;
};

bool SignalLossFilter::startStereoBlock (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (std::abs (lowestCutoff - offCutoff) <= 0.01f || block.getNumChannels() < 2
        || 2 * block.getNumSamples() > noiseBuffer.size())
        return false;

    if (settingsChanged.exchange (false))
        applyNoiseSettings();

    return ! (shelves.getUnchecked (0)->isMixSmoothing (0) || shelves.getUnchecked (1)->isMixSmoothing (0));
}

void SignalLossFilter::processStarted (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    StereoRun run (*this, numSamples);

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto y = run.step (StereoRun::FloatPair::of (left[i], right[i]));
        left[i] = y.first();
        right[i] = y.second();
    }

    run.finish();
}

void SignalLossFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (startStereoBlock (block))
    {
        processStarted (block);
        return;
    }

    if (std::abs (lowestCutoff - offCutoff) <= 0.01f)
        return;

    // startStereoBlock has taken up any new noise settings where it got that far; otherwise
    // they are taken up here.
    if (settingsChanged.exchange (false))
        applyNoiseSettings();

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();

    if (numChannels == 2 && 2 * numSamples <= noiseBuffer.size())
    {
        // The shelves' weights are ramping (for 0.05 s after a new noise setting): the same
        // order of draws, per sample.
        float* noiseIn[2] = { noiseBuffer.data(), noiseBuffer.data() + numSamples };

        for (auto* channelNoise : noiseIn)
        {
            juce::tesk::RandomBlock::fillWithNextFloats (random, channelNoise, numSamples);

            for (size_t i = 0; i < numSamples; ++i)
                channelNoise[i] = 2.0f * channelNoise[i] - 1.0f;
        }

        float* data[2] = { block.getChannelPointer (0), block.getChannelPointer (1) };

        for (size_t i = 0; i < numSamples; ++i)
            for (size_t j = 0; j < 2; ++j)
                data[j][i] = processOne (j, noiseIn[j][i], data[j][i]);
    }
    else
    {
        for (size_t j = 0; j < numChannels; ++j)
        {
            auto* data = block.getChannelPointer (j);

            for (size_t i = 0; i < numSamples; ++i)
                data[i] = processOne (j, 2.0f * random.nextFloat() - 1.0f, data[i]);
        }
    }

    for (auto& filter : lowPass)
        juce::dsp::util::snapToZero (filter.s);
}

#if JUCE_USE_SSE_INTRINSICS
namespace
{
    /** Four single-precision values side by side in an SSE register: lanes 0 and 1 one
        filter's left and right channel, lanes 2 and 3 another's. Each operation is the same
        IEEE operation on each lane as on floats. */
    struct FloatQuad
    {
        __m128 v;

        static FloatQuad join (juce::tesk::FloatPair low, juce::tesk::FloatPair high) noexcept  { return { _mm_movelh_ps (low.v, high.v) }; }
        juce::tesk::FloatPair low() const noexcept   { return { v }; }
        juce::tesk::FloatPair high() const noexcept  { return { _mm_movehl_ps (v, v) }; }

        friend FloatQuad operator+ (FloatQuad a, FloatQuad b) noexcept  { return { _mm_add_ps (a.v, b.v) }; }
        friend FloatQuad operator- (FloatQuad a, FloatQuad b) noexcept  { return { _mm_sub_ps (a.v, b.v) }; }
        friend FloatQuad operator* (FloatQuad a, FloatQuad b) noexcept  { return { _mm_mul_ps (a.v, b.v) }; }
    };
}
#endif

void SignalLossFilter::processPair (SignalLossFilter& first, SignalLossFilter& second,
                                    const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Each checks (and takes up new noise settings) as its own process would; the two
    // instances' generators and states are their own, so interleaving their samples changes
    // nothing but the time.
    const auto firstReady = first.startStereoBlock (block);
    const auto secondReady = second.startStereoBlock (block);
    const auto numSamples = block.getNumSamples();

   #if JUCE_USE_SSE_INTRINSICS
    if (firstReady && secondReady && numSamples > 0)
    {
        using juce::tesk::FloatPair;
        using juce::tesk::RandomBlock;
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);
        StereoRun a (first, numSamples), b (second, numSamples);

        // Sample 0 of the first filter alone; then step k runs the first filter's sample k in
        // lanes 0-1 and the second's sample k - 1 (on the first's output) in lanes 2-3; the
        // second filter's last sample ends the block.
        auto previous = a.step (FloatPair::of (left[0], right[0]));

        const auto shelfG = FloatQuad::join (a.shelfG, b.shelfG), shelfSum = FloatQuad::join (a.shelfSum, b.shelfSum);
        const auto shelfNorm = FloatQuad::join (a.shelfNorm, b.shelfNorm);
        const auto low = FloatQuad::join (a.low, b.low), band = FloatQuad::join (a.band, b.band);
        const auto high = FloatQuad::join (a.high, b.high);
        const auto noiseG = FloatQuad::join (a.noiseG, b.noiseG), noiseSum = FloatQuad::join (a.noiseSum, b.noiseSum);
        const auto noiseNorm = FloatQuad::join (a.noiseNorm, b.noiseNorm);
        auto shelf1 = FloatQuad::join (a.shelf1, b.shelf1), shelf2 = FloatQuad::join (a.shelf2, b.shelf2);
        auto noise1 = FloatQuad::join (a.noise1, b.noise1), noise2 = FloatQuad::join (a.noise2, b.noise2);
        auto G = FloatQuad::join (a.G, b.G), s = FloatQuad::join (a.s, b.s);
        const FloatQuad one { _mm_set1_ps (1.0f) }, two { _mm_set1_ps (2.0f) };
        const auto interval = first.updateInterval;
        jassert (second.updateInterval == interval);

        for (size_t k = 1; k < numSamples; ++k)
        {
            a.seedL = RandomBlock::step (a.seedL);
            a.seedR = RandomBlock::step (a.seedR);
            b.seedL = RandomBlock::step (b.seedL);
            b.seedR = RandomBlock::step (b.seedR);
            const FloatQuad draws { _mm_setr_ps (RandomBlock::toFloat (a.seedL), RandomBlock::toFloat (a.seedR),
                                                 RandomBlock::toFloat (b.seedL), RandomBlock::toFloat (b.seedR)) };
            const auto white = two * draws - one;
            const auto shelved = juce::tesk::stateVariableStep (white, shelfG, shelfSum, shelfNorm, shelf1, shelf2);
            const auto boosted = low * shelved.lowPass + band * shelved.bandPass + high * shelved.highPass;
            const auto n = juce::tesk::stateVariableStep (boosted, noiseG, noiseSum, noiseNorm, noise1, noise2).lowPass;

            if (a.counterL == 0 || a.counterR == 0 || b.counterL == 0 || b.counterR == 0)
            {
                const auto nA = n.low(), nB = n.high();

                if (a.counterL == 0)
                    first.moveCutoff (0, nA.first());

                if (a.counterR == 0)
                    first.moveCutoff (1, nA.second());

                if (b.counterL == 0)
                    second.moveCutoff (0, nB.first());

                if (b.counterR == 0)
                    second.moveCutoff (1, nB.second());

                G = { _mm_setr_ps (first.lowPass[0].G, first.lowPass[1].G, second.lowPass[0].G, second.lowPass[1].G) };
            }

            if (++a.counterL >= interval)
                a.counterL = 0;

            if (++a.counterR >= interval)
                a.counterR = 0;

            if (++b.counterL >= interval)
                b.counterL = 0;

            if (++b.counterR >= interval)
                b.counterR = 0;

            const auto x = FloatQuad::join (FloatPair::of (left[k], right[k]), previous);
            const auto v = G * (x - s);
            const auto y = v + s;
            s = y + v;
            previous = y.low();
            const auto out = y.high();
            left[k - 1] = out.first();
            right[k - 1] = out.second();
        }

        a.shelf1 = shelf1.low();   b.shelf1 = shelf1.high();
        a.shelf2 = shelf2.low();   b.shelf2 = shelf2.high();
        a.noise1 = noise1.low();   b.noise1 = noise1.high();
        a.noise2 = noise2.low();   b.noise2 = noise2.high();
        a.G = G.low();             b.G = G.high();
        a.s = s.low();             b.s = s.high();

        const auto last = b.step (previous);
        left[numSamples - 1] = last.first();
        right[numSamples - 1] = last.second();
        a.finish();
        b.finish();
        return;
    }
   #endif

    firstReady ? first.processStarted (block) : first.process (block);
    secondReady ? second.processStarted (block) : second.process (block);
}
