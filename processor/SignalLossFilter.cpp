#include "processor/SignalLossFilter.h"

#include "dsp/FilterCutoff.h"
#include "dsp/LinearChunkMap.h"
#include "dsp/RandomBlock.h"
#include "dsp/FloatQuad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

#if DRIFT_OWL_SIMD_VECTOR
/** The noise path of the four lanes (lanes 0-1 one filter's channels, 2-3 the other's) as a
    linear system with the state (shelf z1, shelf z2, noise z1, noise z2) and the white draw
    as input, stepped eight samples at a time: the state after a chunk is a matrix times the
    state before it plus a matrix times the chunk's eight inputs, and the noise at offset q
    likewise, so the chunk costs one dependent step instead of eight. The maps are derived in
    double precision from the filters' coefficients; only rounding differs from stepping the
    filters sample by sample. */
struct SignalLossFilter::NoiseChunkForm
{
    static constexpr int order = 4, length = 8;

    /** Each lane's noise rows for its due offset in a chunk, and for each sample of the chunk
        the lanes whose new cutoff applies there. */
    struct Rows
    {
        FloatQuad fromState[order], fromInput[length], applies[length];
        /** Whether all lanes' due offset is 0. */
        bool allDueFirst;
    };

    FloatQuad key[9] {};                               // the coefficients the maps were made for
    bool valid = false;
    FloatQuad stateFromState[order][order];            // A^8
    FloatQuad stateFromInput[order][length];           // A^(7-i) B
    float noiseFromState[length][order][4];         // C A^q, per offset q and lane
    float noiseFromInput[length][length][4];        // C A^(q-1-i) B (i < q), D (i = q), 0 after
    Rows rows;
    int rowOffsets[4] {};
    bool rowsValid = false;

    /** What a paired run with this form's filter first reads from the two filters that changes
        only with their settings, kept between blocks: the noise path's coefficients per lane
        (in the order of key) and the cutoff range's ends. They belong to the second filter
        and the two filters' settings versions recorded here; 0 is no version. */
    struct PairSettings
    {
        const SignalLossFilter* second = nullptr;
        uint64_t firstVersion = 0, secondVersion = 0;
        FloatQuad coefficients[9];
        /** Per lane: the noise beyond which the cutoff is the lowest, and the cutoffs at the
            range's two ends. */
        FloatQuad lowestFromNoise, lowestEnd, highestEnd;
    };

    PairSettings pair;

    /** The states that the last paired run of this filter (as the first) with second left in
        its lanes, settled as the filters settle them: the shelves', the noise low-passes' and
        the treble low-passes' (lanes 0-1 this filter, 2-3 second). While both filters'
        statesHeldBy name this filter, these are their states and the filters' own are out of
        date. */
    struct HeldStates
    {
        SignalLossFilter* second = nullptr;
        FloatQuad shelf1, shelf2, noise1, noise2, s;
    };

    HeldStates held;

    /** Derives the maps for the coefficients (per lane) given as the nine quads of key. */
    void make (const FloatQuad (&coefficients)[9]) noexcept
    {
        alignas (16) float c[9][4];

        for (int i = 0; i < 9; ++i)
        {
            key[i] = coefficients[i];
            quad::storeAligned (c[i], coefficients[i]);
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            // One sample: the white draw through the shelf, its mix into the noise low-pass.
            const auto map = juce::tesk::LinearChunkMap<order, length>::of ([&c, lane] (double w, double* s) noexcept
            {
                using juce::tesk::stateVariableStepInDouble;
                const auto boosted = stateVariableStepInDouble (w, s[0], s[1], c[0][lane], c[1][lane], c[2][lane],
                                                                c[3][lane], c[4][lane], c[5][lane]);
                return stateVariableStepInDouble (boosted, s[2], s[3], c[6][lane], c[7][lane], c[8][lane], 1.0f, 0.0f, 0.0f);
            });

            const auto set = [lane] (FloatQuad& quad, double value) noexcept
            {
                alignas (16) float v[4];
                quad::storeAligned (v, quad);
                v[lane] = (float) value;
                quad = FloatQuad::loadAligned (v);
            };

            for (int row = 0; row < order; ++row)
            {
                for (int col = 0; col < order; ++col)
                    set (stateFromState[row][col], map.stateFromState[row][col]);

                for (int i = 0; i < length; ++i)
                    set (stateFromInput[row][i], map.stateFromInput[row][i]);
            }

            for (int q = 0; q < length; ++q)
            {
                for (int col = 0; col < order; ++col)
                    noiseFromState[q][col][lane] = (float) map.outputFromState[q][col];

                for (int i = 0; i < length; ++i)
                    noiseFromInput[q][i][lane] = (float) map.outputFromInput (q, i);
            }
        }

        valid = true;
        rowsValid = false;
    }

    void makeRows() noexcept
    {
        const auto byOffset = [this] (auto&& value) noexcept
        {
            return FloatQuad::of (value (rowOffsets[0], 0), value (rowOffsets[1], 1), value (rowOffsets[2], 2), value (rowOffsets[3], 3));
        };

        rows.allDueFirst = std::all_of (rowOffsets, rowOffsets + 4, [] (int q) noexcept { return q == 0; });

        for (int c = 0; c < order; ++c)
            rows.fromState[c] = byOffset ([&] (int q, int lane) noexcept { return noiseFromState[q][c][lane]; });

        for (int i = 0; i < length; ++i)
        {
            rows.fromInput[i] = byOffset ([&] (int q, int lane) noexcept { return noiseFromInput[q][i][lane]; });
            const auto allBits = [i] (int q) noexcept { return q <= i ? -1 : 0; };
            rows.applies[i] = quad::bitsAsFloats (IntQuad::of (allBits (rowOffsets[0]), allBits (rowOffsets[1]),
                                                               allBits (rowOffsets[2]), allBits (rowOffsets[3])));
        }
    }

    /** The rows for the lanes' due offsets (0 .. length - 1), made again only when the
        offsets or the maps change. */
    const Rows& rowsFor (const int (&offsets)[4]) noexcept
    {
        if (! rowsValid || ! std::equal (offsets, offsets + 4, rowOffsets))
        {
            std::copy (offsets, offsets + 4, rowOffsets);
            makeRows();
            rowsValid = true;
        }

        return rows;
    }

    bool isFor (const FloatQuad (&coefficients)[9]) const noexcept
    {
        auto same = FloatQuad::all (-1.0f);

        for (int i = 0; i < 9; ++i)
            same = quad::bitAnd (same, quad::equal (key[i], coefficients[i]));

        return valid && quad::signBits (same) == 0xf;
    }
};
#else
struct SignalLossFilter::NoiseChunkForm {};
#endif

SignalLossFilter::~SignalLossFilter()
{
    takeStatesBack();
}

SignalLossFilter::SignalLossFilter()
    : chunkForm (std::make_unique<NoiseChunkForm>())
{
    random.setSeedRandomly();
    updateLowestFromNoise();
    settingsChangedHere();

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
    const auto newLowest = std::pow (10.0f, (std::log10 (offCutoff) - lowest) * (1.0f - x) + lowest);

    if (newLowest != lowestCutoff)
    {
        lowestCutoff = newLowest;
        updateLowestFromNoise();
        settingsChangedHere();
    }
}

void SignalLossFilter::settingsChangedHere() noexcept
{
    // Versions are unique among all filters, so a filter made where another was never matches
    // what a paired run kept from the other.
    static std::atomic<uint64_t> lastVersion { 0 };
    settingsVersion = lastVersion.fetch_add (1, std::memory_order_relaxed) + 1;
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

    shelvesSteady = false;
    settingsChangedHere();
}

float SignalLossFilter::getCutoff (int channel) const noexcept
{
    return lowPass[juce::jlimit (0, 1, channel)].cutoff;
}

void SignalLossFilter::prepare (double newSampleRate, int maximumBlockSize)
{
    takeStatesBack();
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
    shelvesSteady = false;
    settingsChangedHere();
}

void SignalLossFilter::reset()
{
    takeStatesBack();

    for (int channel = 0; channel < 2; ++channel)
    {
        lowPass[channel].s = 0.0f;
        noiseFilters.getUnchecked (channel)->reset();
        shelves.getUnchecked (channel)->reset();
    }
}

uint64_t SignalLossFilter::skipDraws (uint64_t seed, size_t numDraws) noexcept
{
    // RandomBlock::skip, with the jump of the last length kept: blocks mostly have one length.
    if (numDraws != jumpLength)
    {
        jump = juce::tesk::RandomBlock::jumpOf (numDraws);
        jumpLength = numDraws;
    }

    constexpr auto mask = juce::tesk::RandomBlock::stateMask;
    return ((seed & mask) * jump.first + jump.second) & mask;
}

float SignalLossFilter::cutoffFor (float n) const noexcept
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
    return juce::tesk::FilterCutoff::limit (cutoff, sampleRate);
}

void SignalLossFilter::moveCutoff (size_t channel, float n) noexcept
{
    const auto limited = cutoffFor (n);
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
        seedR = f.skipDraws (seedL, numSamples);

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

    /** Hands the states back to the filters (the state-variable filters settle theirs). */
    void finish() noexcept
    {
        juce::tesk::RandomBlock::setState (owner.random, seedR);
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

    // A plain read first: the locked exchange only when there is something to take up.
    if (settingsChanged.load() && settingsChanged.exchange (false))
        applyNoiseSettings();

    // Only new noise settings (and prepare) start the shelves' ramps: once both have ended,
    // that holds until then.
    if (! shelvesSteady)
        shelvesSteady = ! (shelves.getUnchecked (0)->isMixSmoothing (0) || shelves.getUnchecked (1)->isMixSmoothing (0));

    return shelvesSteady;
}

void SignalLossFilter::processStarted (const juce::dsp::AudioBlock<float>& block) noexcept
{
    takeStatesBack();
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
    takeStatesBack();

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

#if DRIFT_OWL_SIMD_VECTOR
namespace
{
    /** Four single-precision values side by side in a FloatQuad: lanes 0 and 1 one
        filter's left and right channel, lanes 2 and 3 another's. Each operation is the same
        IEEE operation on each lane as on floats. */
    struct StereoPairs
    {
        FloatQuad v;

        static StereoPairs join (juce::tesk::FloatPair low, juce::tesk::FloatPair high) noexcept  { return { quad::lowHalves (low.v, high.v) }; }
        juce::tesk::FloatPair low() const noexcept   { return { v }; }
        juce::tesk::FloatPair high() const noexcept  { return { quad::highHalves (v, v) }; }

        friend StereoPairs operator+ (StereoPairs a, StereoPairs b) noexcept  { return { quad::add (a.v, b.v) }; }
        friend StereoPairs operator- (StereoPairs a, StereoPairs b) noexcept  { return { quad::sub (a.v, b.v) }; }
        friend StereoPairs operator* (StereoPairs a, StereoPairs b) noexcept  { return { quad::mul (a.v, b.v) }; }
    };
}

/** Two filters' stereo runs over one block as two pipelines in one loop. The noise of all four
    lanes (lanes 0-1 the first filter, 2-3 the second) is stepped at sample k and moves the
    cutoffs due there; the low-pass coefficients in use after sample k wait in a ring. The
    low-passes run lag samples behind: the first filter's sample m in lanes 0-1 and the
    second's sample m - 1 (on the first's output) in lanes 2-3. So the noise recursion, the
    cutoffs' power and tangent and the low-pass recursion of different samples overlap instead
    of waiting on each other; each lane's arithmetic and draws are those of its per-sample form. */
struct SignalLossFilter::PairedRun
{
    using FloatPair = juce::tesk::FloatPair;
    static constexpr int interval = updateInterval;
    static constexpr size_t lag = 7, ringSize = 32;   // the ring holds samples m - 1 .. m + 2 lag
    static_assert ((ringSize & (ringSize - 1)) == 0 && ringSize >= 2 * lag + 2, "ring too small");
    static constexpr int chunk = NoiseChunkForm::length;
    static_assert (chunk == interval, "one update per lane and chunk");

    PairedRun (SignalLossFilter& firstFilter, SignalLossFilter& secondFilter, const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The whole block: whole chunks of the update interval, the rest sample by sample, the
        low-passes' last lag samples, and the states handed back. */
    void run() noexcept
    {
        size_t k = 0;

        if (numSamples >= (size_t) chunk)
            k = runChunks();

        for (; k < numSamples; ++k)
            stepSample (k);

        auto m = numSamples > lag ? numSamples - lag : 0;

        // After whole chunks only, the first four of the last lag + 1 low-pass samples are a
        // whole group as in runChunks.
        if (numSamples % (size_t) chunk == 0 && numSamples > 0)
        {
            lowPassFours (m, 1);
            m += 4;
        }

        for (; m <= numSamples; ++m)
            lowPassAt (m);

        finish();
    }

private:
    /** The white draws of the next sample in the four lanes. */
    StereoPairs nextWhite() noexcept
    {
        using juce::tesk::RandomBlock;

        for (auto& seed : seeds)
            seed = RandomBlock::step (seed);

        return two * StereoPairs { RandomBlock::toFloats (seeds[0], seeds[1], seeds[2], seeds[3]) } - one;
    }

    /** The noise path's coefficients, in the order of NoiseChunkForm::key. */
    enum Coefficient { shelfG, shelfSum, shelfNorm, low, band, high, noiseG, noiseSum, noiseNorm };

    StereoPairs coefficient (Coefficient c) const noexcept  { return { settings.coefficients[c] }; }

    /** Sample k's noise step by step, the cutoffs due there, and the low-passes lag behind. */
    void stepSample (size_t k) noexcept
    {
        using juce::tesk::stateVariableStep;
        const auto white = nextWhite();
        const auto shelved = stateVariableStep (white, coefficient (shelfG), coefficient (shelfSum), coefficient (shelfNorm), shelf1, shelf2);
        const auto boosted = coefficient (low) * shelved.lowPass + coefficient (band) * shelved.bandPass + coefficient (high) * shelved.highPass;
        const auto n = stateVariableStep (boosted, coefficient (noiseG), coefficient (noiseSum), coefficient (noiseNorm), noise1, noise2).lowPass;

        if (const auto lanes = dueLanes[phase]; lanes != 0)
            moveDue (lanes, n);

        phase = phase + 1 == interval ? 0 : phase + 1;
        ring[k & (ringSize - 1)] = G.v;

        if (k >= lag)
            lowPassAt (k - lag);
    }

    using ChunkRows = NoiseChunkForm::Rows;

    /** Whole chunks from the block's start; returns the samples done. */
    size_t runChunks() noexcept;
    /** One chunk's noise at the lanes' due offsets; the noise states move a chunk on. */
    FloatQuad stepNoiseChunk (const NoiseChunkForm& form, const ChunkRows& rows) noexcept;
    /** Moves the cutoffs of the given lanes (bits 0-3) to where their noise in n puts them.
        Lanes whose noise is beyond either end of the wandering range and whose cutoff is
        already that end's keep their cutoff: moveCutoff would change nothing there, so it is
        called only for the others. (NaN noise is never skipped.) Inline: most chunks move
        no lane. */
    void moveDue (int lanes, StereoPairs n) noexcept
    {
        const auto zero = FloatQuad::zero();
        const auto h = quad::max (quad::min (one.v, n.v), zero);
        const auto above = quad::greaterThan (h, settings.lowestFromNoise);
        const auto atLowest = quad::bitAnd (above, quad::equal (cutoffs, settings.lowestEnd));
        const auto atHighest = quad::bitAndNot (above, quad::bitAnd (quad::equal (h, zero), quad::equal (cutoffs, settings.highestEnd)));
        const auto stays = quad::bitAnd (quad::ordered (n.v, n.v), quad::bitOr (atLowest, atHighest));

        if (const auto moving = lanes & ~quad::signBits (stays); moving != 0)
            moveLanes (moving, n);
    }

    /** moveCutoff for the lanes in moving, and the coefficients and cutoffs taken up. */
    void moveLanes (int moving, StereoPairs n) noexcept;
    void lowPassAt (size_t m) noexcept;
    /** lowPassAt for m0 .. m0 + 4 numGroups - 1 (one or two groups of four within a chunk),
        all inside the block (m0 >= 1, the last before numSamples): four samples' inputs and
        outputs move in whole registers. */
    void lowPassFours (size_t m0, size_t numGroups) noexcept;
    void finish() noexcept;
    /** The shelves', noise filters' and low-passes' states of both filters, from the filters. */
    void takeStatesFromFilters() noexcept;

    /** value (filter, channel) in the four lanes: the first filter's channels, the second's. */
    template <typename Value>
    StereoPairs lanesOf (Value&& value) const noexcept
    {
        return { FloatQuad::of (value (first, 0), value (first, 1), value (second, 0), value (second, 1)) };
    }
    /** The pair's settings, made again where either filter's have changed since. */
    static const NoiseChunkForm::PairSettings& settingsOf (SignalLossFilter& first, SignalLossFilter& second) noexcept;

    FloatQuad cutoffsNow() const noexcept
    {
        return FloatQuad::of (first.lowPass[0].cutoff, first.lowPass[1].cutoff, second.lowPass[0].cutoff, second.lowPass[1].cutoff);
    }

    /** The low-pass step of lag sample m: the outputs and the new states in all lanes; the
        caller keeps only the active lanes' at the block's ends. */
    std::pair<StereoPairs, StereoPairs> lowPassStep (size_t m, FloatPair input) const noexcept
    {
        const StereoPairs g { quad::shuffle<0, 1, 2, 3> (ring[m & (ringSize - 1)], ring[(m - 1) & (ringSize - 1)]) };
        const auto x = StereoPairs::join (input, previous);
        const auto v = g * (x - s);
        const auto y = v + s;
        return { y, y + v };
    }

    SignalLossFilter& first;
    SignalLossFilter& second;
    float* const left;
    float* const right;
    const size_t numSamples;
    const NoiseChunkForm::PairSettings& settings;
    /** The generators' states: the first filter's left and right channel, the second's. */
    uint64_t seeds[4];
    StereoPairs shelf1, shelf2, noise1, noise2, G, s;
    const StereoPairs one { FloatQuad::all (1.0f) }, two { FloatQuad::all (2.0f) };
    /** A lane's cutoff moves where its counter is 0: at the samples k with (counter + k) a
        multiple of the interval. dueLanes[k % interval] has a bit per lane due at k. */
    int dueLanes[interval] {};
    int counters[4];
    int phase = 0;
    FloatQuad cutoffs;
    /** The two slots read before they are written (the second filter's sample -1 at m = 0,
        the first filter's sample numSamples at the end) hold the coefficients at the start;
        their lanes are unused. No other slot is read before its sample writes it. The slot
        after the ring mirrors its first in the chunked run, for lowPassFours. */
    FloatQuad ring[ringSize + 1];
    /** The first filter's output at m - 1 (unused at m = 0). */
    FloatPair previous;
};

const SignalLossFilter::NoiseChunkForm::PairSettings& SignalLossFilter::PairedRun::settingsOf (SignalLossFilter& first,
                                                                                               SignalLossFilter& second) noexcept
{
    auto& form = *first.chunkForm;
    auto& pair = form.pair;

    if (pair.second == &second && pair.firstVersion == first.settingsVersion && pair.secondVersion == second.settingsVersion)
        return pair;

    const auto lanes = [&first, &second] (auto&& value) noexcept
    {
        return FloatQuad::of (value (first, 0), value (first, 1), value (second, 0), value (second, 1));
    };
    const auto shelfCore = [] (SignalLossFilter& f, int c) noexcept { return f.shelves.getUnchecked (c)->getCore(); };
    const auto mix = [] (SignalLossFilter& f, int c) noexcept { return f.shelves.getUnchecked (c)->getMixTargets (0); };
    const auto noiseCore = [] (SignalLossFilter& f, int c) noexcept { return f.noiseFilters.getUnchecked (c)->getCore(); };
    auto& c = pair.coefficients;
    c[shelfG] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return shelfCore (f, i).g; });
    c[shelfSum] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return shelfCore (f, i).dampingPlusG; });
    c[shelfNorm] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return shelfCore (f, i).norm; });
    c[low] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return mix (f, i).low; });
    c[band] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return mix (f, i).band; });
    c[high] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return mix (f, i).high; });
    c[noiseG] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return noiseCore (f, i).g; });
    c[noiseSum] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return noiseCore (f, i).dampingPlusG; });
    c[noiseNorm] = lanes ([&] (SignalLossFilter& f, int i) noexcept { return noiseCore (f, i).norm; });
    pair.lowestFromNoise = lanes ([] (SignalLossFilter& f, int) noexcept { return f.lowestFromNoise; });
    pair.lowestEnd = lanes ([] (SignalLossFilter& f, int) noexcept { return f.cutoffFor (1.0f); });
    pair.highestEnd = lanes ([] (SignalLossFilter& f, int) noexcept { return f.cutoffFor (0.0f); });

    if (! form.isFor (c))
        form.make (c);

    pair.second = &second;
    pair.firstVersion = first.settingsVersion;
    pair.secondVersion = second.settingsVersion;
    return pair;
}

SignalLossFilter::PairedRun::PairedRun (SignalLossFilter& firstFilter, SignalLossFilter& secondFilter,
                                        const juce::dsp::AudioBlock<float>& block) noexcept
    : first (firstFilter), second (secondFilter),
      left (block.getChannelPointer (0)), right (block.getChannelPointer (1)), numSamples (block.getNumSamples()),
      settings (settingsOf (firstFilter, secondFilter))
{
    // Each filter's noise is drawn in the order of its channel-by-channel loop: all of the
    // left channel's values, then all of the right's. The right channel's run starts where the
    // left's ends, so the two are drawn sample by sample from two copies of the generator,
    // and the generator is left where the right channel's run ends.
    seeds[0] = static_cast<uint64_t> (first.random.getSeed());
    seeds[1] = first.skipDraws (seeds[0], numSamples);
    seeds[2] = static_cast<uint64_t> (second.random.getSeed());
    seeds[3] = second.skipDraws (seeds[2], numSamples);

    // The states where the last run of this pair left them in lanes, else from the filters.
    const auto& held = first.chunkForm->held;

    if (! (first.statesHeldBy == &first && second.statesHeldBy == &first && held.second == &second))
    {
        first.takeStatesBack();
        second.takeStatesBack();
        takeStatesFromFilters();
    }
    else
    {
        shelf1 = { held.shelf1 };
        shelf2 = { held.shelf2 };
        noise1 = { held.noise1 };
        noise2 = { held.noise2 };
        s = { held.s };
    }

    G = lanesOf ([] (SignalLossFilter& f, int c) noexcept { return f.lowPass[c].G; });

    const int laneCounters[] = { first.counters[0], first.counters[1], second.counters[0], second.counters[1] };

    for (int lane = 0; lane < 4; ++lane)
    {
        counters[lane] = laneCounters[lane];
        dueLanes[(interval - counters[lane]) % interval] |= 1 << lane;
    }

    cutoffs = cutoffsNow();
    ring[ringSize - 1] = ring[numSamples & (ringSize - 1)] = G.v;
    previous = s.low();
}

void SignalLossFilter::PairedRun::takeStatesFromFilters() noexcept
{
    using Shelf = juce::tesk::SaturatingMultiModeFilter;
    using Noise = juce::tesk::MultiModeStateVariableFilter;
    const auto shelf = [] (SignalLossFilter& f, int c) noexcept -> const Shelf& { return *f.shelves.getUnchecked (c); };
    const auto noise = [] (SignalLossFilter& f, int c) noexcept -> const Noise& { return *f.noiseFilters.getUnchecked (c); };
    shelf1 = lanesOf ([&] (SignalLossFilter& f, int c) noexcept { return shelf (f, c).getFirstState (0); });
    shelf2 = lanesOf ([&] (SignalLossFilter& f, int c) noexcept { return shelf (f, c).getSecondState (0); });
    noise1 = lanesOf ([&] (SignalLossFilter& f, int c) noexcept { return noise (f, c).getFirstState (0); });
    noise2 = lanesOf ([&] (SignalLossFilter& f, int c) noexcept { return noise (f, c).getSecondState (0); });
    s = lanesOf ([] (SignalLossFilter& f, int c) noexcept { return f.lowPass[c].s; });
}

void SignalLossFilter::PairedRun::lowPassAt (size_t m) noexcept
{
    if (m == 0)
    {
        // The first filter alone.
        const auto [y, next] = lowPassStep (0, FloatPair::of (left[0], right[0]));
        s = { quad::shuffle<0, 1, 2, 3> (next.v, s.v) };
        previous = y.low();
    }
    else if (m == numSamples)
    {
        // The second filter's last sample alone.
        const auto [y, next] = lowPassStep (m, previous);
        s = { quad::shuffle<0, 1, 2, 3> (s.v, next.v) };
        const auto out = y.high();
        left[m - 1] = out.first();
        right[m - 1] = out.second();
    }
    else
    {
        const auto [y, next] = lowPassStep (m, FloatPair::of (left[m], right[m]));
        s = next;
        previous = y.low();
        const auto out = y.high();
        left[m - 1] = out.first();
        right[m - 1] = out.second();
    }
}

void SignalLossFilter::PairedRun::lowPassFours (size_t m0, size_t numGroups) noexcept
{
    // The coefficients of samples m0 - 1 .. m0 + 4 numGroups - 1 in a row: m0 - 1 is a
    // multiple of four and the groups stay within a chunk, so they run at most to the ring's
    // mirrored first slot.
    jassert ((m0 - 1) % 4 == 0 && numGroups <= 2 && ((m0 - 1) & (ringSize - 1)) + 4 * numGroups <= ringSize);
    const auto* coefficients = ring + ((m0 - 1) & (ringSize - 1));
    float* const l = left;
    float* const r = right;
    auto y = previous.v;
    auto state = s.v;

    for (size_t group = 0; group < numGroups; ++group, m0 += 4, coefficients += 4)
    {
        // (l0, r0, l1, r1) and (l2, r2, l3, r3): each sample's input pair is a half of one
        const auto inputLeft = FloatQuad::load (l + m0), inputRight = FloatQuad::load (r + m0);
        const FloatQuad inputs[] { quad::interleaveLow (inputLeft, inputRight), quad::interleaveHigh (inputLeft, inputRight) };
        FloatQuad outputs[4];

        for (size_t i = 0; i < 4; ++i)
        {
            const auto g = quad::shuffle<0, 1, 2, 3> (coefficients[i + 1], coefficients[i]);
            const auto x = i % 2 == 0 ? quad::shuffle<0, 1, 0, 1> (inputs[i / 2], y) : quad::shuffle<2, 3, 0, 1> (inputs[i / 2], y);
            const auto v = quad::mul (g, quad::sub (x, state));
            y = quad::add (v, state);
            state = quad::add (y, v);
            outputs[i] = y;
        }

        // lanes 2 and 3 hold the second filter's samples m0 - 1 .. m0 + 2
        const auto early = quad::shuffle<2, 3, 2, 3> (outputs[0], outputs[1]);
        const auto late = quad::shuffle<2, 3, 2, 3> (outputs[2], outputs[3]);
        quad::store (l + m0 - 1, quad::shuffle<0, 2, 0, 2> (early, late));
        quad::store (r + m0 - 1, quad::shuffle<1, 3, 1, 3> (early, late));
    }

    previous = { y };
    s = { state };
}

void SignalLossFilter::PairedRun::moveLanes (int moving, StereoPairs n) noexcept
{
    alignas (16) float values[4];
    quad::storeAligned (values, n.v);
    SignalLossFilter* const owners[] = { &first, &first, &second, &second };

    for (int lane = 0; lane < 4; ++lane)
        if ((moving & (1 << lane)) != 0)
            owners[lane]->moveCutoff ((size_t) (lane & 1), values[lane]);

    G = { FloatQuad::of (first.lowPass[0].G, first.lowPass[1].G, second.lowPass[0].G, second.lowPass[1].G) };
    cutoffs = cutoffsNow();
}

FloatQuad SignalLossFilter::PairedRun::stepNoiseChunk (const NoiseChunkForm& form, const ChunkRows& rows) noexcept
{
    // The chunk's generator states first (four independent chains), then their draws. The
    // steps run modulo 2^64, unmasked: the low 48 bits, all that the draws read, are those of
    // the generator's own steps. The seeds are masked once, at the chunk's end.
    using juce::tesk::RandomBlock;
    alignas (16) uint64_t states[chunk][4];
    auto seed0 = seeds[0], seed1 = seeds[1], seed2 = seeds[2], seed3 = seeds[3];

    for (int i = 0; i < chunk; ++i)
    {
        states[i][0] = seed0 = RandomBlock::stepUnmasked (seed0);
        states[i][1] = seed1 = RandomBlock::stepUnmasked (seed1);
        states[i][2] = seed2 = RandomBlock::stepUnmasked (seed2);
        states[i][3] = seed3 = RandomBlock::stepUnmasked (seed3);
    }

    seeds[0] = seed0 & RandomBlock::stateMask;
    seeds[1] = seed1 & RandomBlock::stateMask;
    seeds[2] = seed2 & RandomBlock::stateMask;
    seeds[3] = seed3 & RandomBlock::stateMask;
    FloatQuad w[chunk];

    for (int i = 0; i < chunk; ++i)
        w[i] = (two * StereoPairs { juce::tesk::RandomBlock::toFloats (states[i]) } - one).v;

    const FloatQuad state[NoiseChunkForm::order] { shelf1.v, shelf2.v, noise1.v, noise2.v };
    FloatQuad next[NoiseChunkForm::order];
    auto n = FloatQuad::zero();

    for (int c = 0; c < NoiseChunkForm::order; ++c)
        n = quad::add (n, quad::mul (rows.fromState[c], state[c]));

    // Inputs after a lane's due offset have no weight on its noise (their rows hold +0, whose
    // products leave the sum as it is): where every lane is due at the chunk's first sample,
    // the first input's is the last term.
    const auto numInputs = rows.allDueFirst ? 1 : chunk;

    for (int i = 0; i < numInputs; ++i)
        n = quad::add (n, quad::mul (rows.fromInput[i], w[i]));

    for (int row = 0; row < NoiseChunkForm::order; ++row)
    {
        // The shelf's states (rows 0 and 1) do not depend on the noise low-pass's: their
        // weights from states 2 and 3 are +0.
        const auto numStates = row < 2 ? 2 : NoiseChunkForm::order;
        auto sum = quad::mul (form.stateFromState[row][0], state[0]);

        for (int c = 1; c < numStates; ++c)
            sum = quad::add (sum, quad::mul (form.stateFromState[row][c], state[c]));

        for (int i = 0; i < chunk; ++i)
            sum = quad::add (sum, quad::mul (form.stateFromInput[row][i], w[i]));

        next[row] = sum;
    }

    shelf1 = { next[0] };
    shelf2 = { next[1] };
    noise1 = { next[2] };
    noise2 = { next[3] };
    return n;
}

size_t SignalLossFilter::PairedRun::runChunks() noexcept
{
    // The noise of eight samples in one step of the chunk form, each lane's cutoff moved at
    // its due offset, and the low-passes of the chunk before.
    // settingsOf made the form for the pair's coefficients.
    auto& form = *first.chunkForm;
    int offsets[4];

    for (int lane = 0; lane < 4; ++lane)
        offsets[lane] = (interval - counters[lane]) % interval;

    const auto& rows = form.rowsFor (offsets);
    size_t k = 0;

    for (; k + (size_t) chunk <= numSamples; k += (size_t) chunk)
    {
        const auto n = stepNoiseChunk (form, rows);
        const auto before = G.v;
        moveDue (0xf, { n });

        // The chunk's slots are consecutive (k is a multiple of the chunk, the ring's size of
        // it); where a lane's new coefficient applies, its bits differ from before by changed.
        static_assert (ringSize % (size_t) chunk == 0, "a chunk's slots in a row");
        auto* const slots = ring + (k & (ringSize - 1));
        const auto changed = quad::bitXor (G.v, before);

        for (int i = 0; i < chunk; ++i)
            slots[i] = quad::bitXor (before, quad::bitAnd (rows.applies[i], changed));

        ring[ringSize] = ring[0];

        // the low-passes of samples k - lag .. k, lag behind
        static_assert (lag + 1 == (size_t) chunk && chunk == 8, "two whole groups of four after the first chunk");

        if (k == 0)
            lowPassAt (0);
        else
            lowPassFours (k - lag, 2);
    }

    return k;
}

void SignalLossFilter::PairedRun::finish() noexcept
{
    // The states stay in lanes for the pair's next run, settled as the filters would settle
    // them when handed back (settleStates on each state-variable pair, snapToZero on the
    // low-pass); the generators and counters go back to the filters.
    juce::tesk::settleLaneStates (shelf1.v, shelf2.v);
    juce::tesk::settleLaneStates (noise1.v, noise2.v);
    alignas (16) float lowPassStates[4];
    quad::storeAligned (lowPassStates, s.v);

    for (auto& state : lowPassStates)
        juce::dsp::util::snapToZero (state);

    s = { FloatQuad::loadAligned (lowPassStates) };

    auto& held = first.chunkForm->held;
    held = { &second, shelf1.v, shelf2.v, noise1.v, noise2.v, s.v };
    first.statesHeldBy = second.statesHeldBy = &first;

    SignalLossFilter* const owners[] = { &first, &second };

    for (size_t f = 0; f < 2; ++f)
    {
        auto& owner = *owners[f];
        juce::tesk::RandomBlock::setState (owner.random, seeds[2 * f + 1]);

        for (size_t c = 0; c < 2; ++c)
            owner.counters[c] = (int) (((size_t) counters[2 * f + c] + numSamples) % (size_t) interval);
    }
}

#endif

void SignalLossFilter::takeStatesBack() noexcept
{
   #if DRIFT_OWL_SIMD_VECTOR
    if (statesHeldBy == nullptr)
        return;

    auto& holder = *statesHeldBy;
    const auto& held = holder.chunkForm->held;
    alignas (16) float values[5][4];
    const FloatQuad states[] { held.shelf1, held.shelf2, held.noise1, held.noise2, held.s };

    for (size_t i = 0; i < std::size (states); ++i)
        quad::storeAligned (values[i], states[i]);

    SignalLossFilter* const owners[] = { &holder, held.second };

    for (size_t f = 0; f < 2; ++f)
    {
        auto& owner = *owners[f];

        for (size_t c = 0; c < 2; ++c)
        {
            const auto lane = 2 * f + c;
            owner.shelves.getUnchecked ((int) c)->setState (0, values[0][lane], values[1][lane]);
            owner.noiseFilters.getUnchecked ((int) c)->setState (0, values[2][lane], values[3][lane]);
            owner.lowPass[c].s = values[4][lane];
        }

        owner.statesHeldBy = nullptr;
    }
   #endif
}

void SignalLossFilter::processPair (SignalLossFilter& first, SignalLossFilter& second,
                                    const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Each checks (and takes up new noise settings) as its own process would; the two
    // instances' generators and states are their own, so interleaving their samples changes
    // nothing but the time.
    const auto firstReady = first.startStereoBlock (block);
    const auto secondReady = second.startStereoBlock (block);

   #if DRIFT_OWL_SIMD_VECTOR
    if (firstReady && secondReady && block.getNumSamples() > 0)
    {
        PairedRun (first, second, block).run();
        return;
    }
   #endif

    firstReady ? first.processStarted (block) : first.process (block);
    secondReady ? second.processStarted (block) : second.process (block);
}
