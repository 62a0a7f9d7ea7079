#include "processor/WowFlutterModulator.h"

#include "dsp/RandomBlock.h"
#include "processor/TapeShaping.h"

#include "dsp/FloatQuad.h"

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

#if DRIFT_OWL_SIMD_VECTOR
namespace
{
    /** TapeShaping::triangle01 of four phases, both of its branches formed and the right one kept. */
    FloatQuad triangleOf (FloatQuad phase) noexcept
    {
        const auto t = quad::mul (quad::add (phase, phase), FloatQuad::all (0.31830987f));
        const auto below = quad::lessThan (phase, FloatQuad::all (3.1415927f));
        const auto folded = quad::bitOr (quad::bitAnd (below, quad::sub (t, FloatQuad::all (1.0f))),
                                         quad::bitAndNot (below, quad::sub (FloatQuad::all (3.0f), t)));
        return quad::add (quad::mul (folded, FloatQuad::all (0.5f)), FloatQuad::all (0.5f));
    }

    /** TapeShaping::softMagnitude of four values. */
    FloatQuad softMagnitudeOf (FloatQuad x) noexcept
    {
        return quad::sub (quad::sqrt (quad::add (quad::mul (x, x), FloatQuad::all (0.1f))), FloatQuad::all (0.31622776f));
    }
}
#endif

WowFlutterModulator::WowFlutterModulator()
{
    random.setSeedRandomly();

    for (int i = 0; i < 4; ++i)
    {
        noiseFilters[i].setMode (0);
        noiseFilters[i].setCutoffFrequency (i % 2 == 0 ? 1.0f : 10.0f);
    }

    // Lift the noise below 100 Hz so that the slow low-passed wandering is strong enough.
    wowNoiseShelf.linearGain = 1000.0f;
    flutterNoiseShelf.linearGain = 100.0f;
}

void WowFlutterModulator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    inverseSampleRate = (float) (1.0 / sampleRate);

    ringLength = juce::roundToInt (sampleRate);
    ringFrames.assign ((size_t) (2 * (juce::jmax (0, ringLength) + 1)), 0.0f);
    wowPhase = flutterPhase = 0.0f;
    writeIndex = 0;

    wow.reset (sampleRate, 0.05);
    flutter.reset (sampleRate, 0.05);

    for (auto& filter : noiseFilters)
    {
        filter.prepare (sampleRate, 1);
        filter.reset();
    }

    wowNoiseShelf.prepare (sampleRate);
    flutterNoiseShelf.prepare (sampleRate);
    makeNoiseLanes();

    wowIncrement = inverseSampleRate * 6.2831855f;
    flutterIncrement = inverseSampleRate * 62.831856f;
}

void WowFlutterModulator::reset() noexcept
{
    wowPhase = flutterPhase = 0.0f;
    writeIndex = 0;
}

void WowFlutterModulator::process (const juce::dsp::AudioBlock<float>& block, ModulationNoise* noiseToShape) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto numSamples = block.getNumSamples();

    if (ringLength <= 0 || block.getNumChannels() == 0)
        return;

    float* data[2] = { block.getChannelPointer (0),
                       block.getChannelPointer (numChannels > 1 ? 1 : 0) };

    // Noise shaped ahead for exactly this block is taken as it is; otherwise each run's noise
    // is drawn and shaped here, filtering the modulation noise when it is handed over.
    const auto ahead = noiseAhead != 0 && noiseAhead == numSamples;
    jassert (noiseAhead == 0 || ahead);
    noiseAhead = 0;

    jassert (noiseToShape == nullptr || ahead || numSamples <= noiseToShape->getCapacity());

    // wow and flutter noise per sample, interleaved; two spare values for the last 4-lane store
    float noise[2 * runLength + 2];

    for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const auto run = juce::jmin (runLength, numSamples - runStart);
        const float* runNoise = noiseShapedAhead + 2 * runStart;

        if (! ahead)
        {
            shapeNoise (noiseToShape, numChannels, runStart, run, noise);
            runNoise = noise;
        }

        // The serial parts first: the two phases, the two amounts and the write position of
        // each sample of the run, stepped in registers. Then the read position of each sample,
        // its two ring indices and its weight, which depend on nothing but these.
        RunPlan plan;
        const auto runWriteIndex = writeIndex;
        stepPhases (plan, run);
        TapeShaping::fillWithNextValues (wow, plan.wows, run);
        TapeShaping::fillWithNextValues (flutter, plan.flutters, run);
        findRingPositions (plan, runNoise, run);

        if (numChannels == 2)
            delayStereo (data[0] + runStart, data[1] + runStart, plan, run, runWriteIndex);
        else
            delayMono (data[0] + runStart, plan, run, runWriteIndex);
    }
}

void WowFlutterModulator::shapeNoise (ModulationNoise* noiseToShape, size_t numChannels, size_t runStart, size_t run,
                                      float* noise) noexcept
{
    NoiseShaper shaper (*this, noiseToShape, numChannels, runStart, run, noise);
    auto lanes = shaper;

    for (size_t k = 0; k < run; ++k)
        lanes.step (k);

    shaper = lanes;
    shaper.finish();
}

void WowFlutterModulator::stepPhases (RunPlan& plan, size_t run) noexcept
{
    float phases[] { wowPhase, flutterPhase };
    TapeShaping::stepPhases (phases, { wowIncrement, flutterIncrement }, plan.phases, run);
    wowPhase = phases[0];
    flutterPhase = phases[1];

    auto w = writeIndex;

    if (w + (int) run <= ringLength)
    {
        // no wrap in the run
        for (size_t k = 0; k < run; ++k)
            plan.writePositions[k] = w + (int) k;

        w += (int) run;
        writeIndex = w >= ringLength ? 0 : w;
        return;
    }

    for (size_t k = 0; k < run; ++k)
    {
        plan.writePositions[k] = w;

        if (++w >= ringLength)
            w = 0;
    }

    writeIndex = w;
}

void WowFlutterModulator::findRingPositions (RunPlan& plan, const float* runNoise, size_t run) const noexcept
{
    const auto samplesPerMs = (float) sampleRate * 0.001f;
    const auto lengthAsFloat = (float) ringLength;
    auto k = findRingPositionsInLanes (plan, runNoise, run);
    auto clear = plan.readsClearOfWrites;

    for (; k < run; ++k)
    {
        const auto wowTriangle = TapeShaping::triangle01 (plan.phases[2 * k]) * 4.0f;
        const auto flutterTriangle = TapeShaping::triangle01 (plan.phases[2 * k + 1]);
        const auto wowNoise = TapeShaping::softMagnitude (runNoise[2 * k]);
        const auto flutterNoise = TapeShaping::softMagnitude (runNoise[2 * k + 1]);

        const auto delayMs = plan.wows[k] * (triangleWeight * wowTriangle + noiseWeight * wowNoise)
                           + plan.flutters[k] * (noiseWeight * flutterNoise + triangleWeight * flutterTriangle);

        const auto written = (float) plan.writePositions[k];
        auto p = written - delayMs * samplesPerMs + lengthAsFloat;

        // The delay is a few milliseconds at most; anything outside the ring (a non-finite
        // delay) reads the previous sample rather than outside the buffer.
        if (! std::isfinite (p))
            p = written;

        while (p >= lengthAsFloat)
            p -= lengthAsFloat;

        if (! (p >= 0.0f))
            p = written;

        // p is at least 0, where truncation is the floor; i0 lies in 0 .. length - 1, and the
        // previous frame of frame 0 is the repeated frame -1.
        const auto i0 = (int) p;
        plan.fraction[k] = p - (float) i0;
        plan.index[k] = i0;

        const auto behind = plan.writePositions[k] - i0;
        const auto framesBehind = behind < 0 ? behind + ringLength : behind;
        clear = clear && framesBehind >= 4 && framesBehind <= ringLength - 5;
    }

    plan.readsClearOfWrites = clear;
}

size_t WowFlutterModulator::findRingPositionsInLanes (RunPlan& plan, const float* runNoise, size_t run) const noexcept
{
    size_t k = 0;
    plan.readsClearOfWrites = true;

   #if DRIFT_OWL_SIMD_VECTOR
    const auto zeroF = FloatQuad::zero();
    const auto fourF = FloatQuad::all (4.0f);
    // the fewest and the most frames any sample reads behind its write position
    auto fewestBehind = FloatQuad::all ((float) ringLength);
    auto mostBehind = zeroF;
    const auto triangleW = FloatQuad::all (triangleWeight);
    const auto noiseW = FloatQuad::all (noiseWeight);
    const auto perMs = FloatQuad::all ((float) sampleRate * 0.001f);
    const auto lengthF = FloatQuad::all ((float) ringLength);

    for (; k + 4 <= run; k += 4)
    {
        // the phases are stored wow, flutter, wow, flutter, ...
        const auto phasesA = FloatQuad::load (plan.phases + 2 * k);
        const auto phasesB = FloatQuad::load (plan.phases + 2 * k + 4);
        const auto wowTriangle = quad::mul (triangleOf (quad::shuffle<0, 2, 0, 2> (phasesA, phasesB)), fourF);
        const auto flutterTriangle = triangleOf (quad::shuffle<1, 3, 1, 3> (phasesA, phasesB));
        // the noise is stored wow, flutter, wow, flutter, ...
        const auto pairsA = FloatQuad::load (runNoise + 2 * k);
        const auto pairsB = FloatQuad::load (runNoise + 2 * k + 4);
        const auto wowNoise = softMagnitudeOf (quad::shuffle<0, 2, 0, 2> (pairsA, pairsB));
        const auto flutterNoise = softMagnitudeOf (quad::shuffle<1, 3, 1, 3> (pairsA, pairsB));

        const auto wowPart = quad::mul (FloatQuad::load (plan.wows + k),
                                        quad::add (quad::mul (triangleW, wowTriangle), quad::mul (noiseW, wowNoise)));
        const auto flutterPart = quad::mul (FloatQuad::load (plan.flutters + k),
                                            quad::add (quad::mul (noiseW, flutterNoise), quad::mul (triangleW, flutterTriangle)));
        const auto delayMs = quad::add (wowPart, flutterPart);

        const auto written = quad::toFloats (IntQuad::load (plan.writePositions + k));
        auto p = quad::add (quad::sub (written, quad::mul (delayMs, perMs)), lengthF);
        p = quad::sub (p, quad::bitAnd (quad::greaterOrEqual (p, lengthF), lengthF));

        // Beyond the ring after one turn only for a delay below 0, which needs the scalar
        // steps.
        if (quad::signBits (quad::greaterOrEqual (p, lengthF)) != 0)
            break;

        const auto inside = quad::greaterOrEqual (p, zeroF);
        p = quad::select (inside, p, written);

        const auto i0 = quad::truncate (p);
        const auto i0AsFloat = quad::toFloats (i0);
        quad::store (plan.fraction + k, quad::sub (p, i0AsFloat));
        i0.store (plan.index + k);

        // (whole numbers below 2^24, exact as floats)
        auto behind = quad::sub (written, i0AsFloat);
        behind = quad::add (behind, quad::bitAnd (quad::lessThan (behind, zeroF), lengthF));
        fewestBehind = quad::min (fewestBehind, behind);
        mostBehind = quad::max (mostBehind, behind);
    }

    const auto outside = quad::bitOr (quad::lessThan (fewestBehind, fourF),
                                      quad::greaterThan (mostBehind, FloatQuad::all ((float) (ringLength - 5))));
    plan.readsClearOfWrites = quad::signBits (outside) == 0;
   #else
    juce::ignoreUnused (plan, runNoise, run);
   #endif

    return k;
}

void WowFlutterModulator::delayStereo (float* left, float* right, const RunPlan& plan, size_t run, int w) noexcept
{
    // Each sample reads before it writes, so a read of the sample just written sees it. A
    // write of frame length - 1 also goes to frame -1, which repeats it.
    auto* frames = ringFrames.data() + 2;
    auto n = plan.readsClearOfWrites ? delayStereoInFours (left, right, plan, run, w) : (size_t) 0;

    for (; n < run; ++n)
    {
        // (1 - f) a + f b on both channels: lanes 0, 1 hold the left and right results.
        const auto f = plan.fraction[n];
        const auto products = FloatQuad::load (frames + 2 * ((std::ptrdiff_t) plan.index[n] - 1))
                            * FloatQuad::of (1.0f - f, 1.0f - f, f, f);
        const auto interpolated = products + quad::shuffle<2, 3, 0, 1> (products, products);

        frames[2 * w] = left[n];
        frames[2 * w + 1] = right[n];

        if (w == ringLength - 1)
        {
            frames[-2] = left[n];
            frames[-1] = right[n];
        }

        alignas (16) float out[4];
        interpolated.store (out);
        left[n] = out[0];
        right[n] = out[1];

        if (++w >= ringLength)
            w = 0;
    }
}

size_t WowFlutterModulator::delayStereoInFours (float* left, float* right, const RunPlan& plan, size_t run,
                                                int& writePosition) noexcept
{
    // No sample reads a frame that it or the three before it write (readsClearOfWrites), so
    // four samples read first and then write, with the results of one sample at a time.
    size_t n = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    auto* frames = ringFrames.data() + 2;
    const auto length = ringLength;
    auto w = writePosition;

    for (; n + 4 <= run; n += 4)
    {
        // each sample's frames index - 1 and index, both channels, turned into the left and
        // right channels of the earlier and the later frames across the four samples
        const auto* index = plan.index + n;
        auto earlyLeft = FloatQuad::load (frames + 2 * ((std::ptrdiff_t) index[0] - 1));
        auto earlyRight = FloatQuad::load (frames + 2 * ((std::ptrdiff_t) index[1] - 1));
        auto lateLeft = FloatQuad::load (frames + 2 * ((std::ptrdiff_t) index[2] - 1));
        auto lateRight = FloatQuad::load (frames + 2 * ((std::ptrdiff_t) index[3] - 1));
        quad::transpose (earlyLeft, earlyRight, lateLeft, lateRight);

        const auto f = FloatQuad::load (plan.fraction + n);
        const auto g = FloatQuad::all (1.0f) - f;
        const auto inLeft = FloatQuad::load (left + n);
        const auto inRight = FloatQuad::load (right + n);
        quad::store (left + n, earlyLeft * g + lateLeft * f);
        quad::store (right + n, earlyRight * g + lateRight * f);

        if (w + 4 < length)
        {
            // frames w .. w + 3, none of them the last
            quad::store (frames + 2 * w, quad::interleaveLow (inLeft, inRight));
            quad::store (frames + 2 * w + 4, quad::interleaveHigh (inLeft, inRight));
            w += 4;
            continue;
        }

        alignas (16) float ins[2][4];
        inLeft.storeAligned (ins[0]);
        inRight.storeAligned (ins[1]);

        for (int j = 0; j < 4; ++j)
        {
            frames[2 * w] = ins[0][j];
            frames[2 * w + 1] = ins[1][j];

            if (w == length - 1)
            {
                frames[-2] = ins[0][j];
                frames[-1] = ins[1][j];
            }

            if (++w >= length)
                w = 0;
        }
    }

    writePosition = w;
   #else
    juce::ignoreUnused (left, right, plan, run, writePosition);
   #endif

    return n;
}

void WowFlutterModulator::delayMono (float* x, const RunPlan& plan, size_t run, int w) noexcept
{
    auto* frames = ringFrames.data() + 2;

    for (size_t n = 0; n < run; ++n)
    {
        const auto* before = frames + 2 * ((std::ptrdiff_t) plan.index[n] - 1);
        const auto a = before[0];
        const auto b = before[2];
        frames[2 * w] = x[n];

        if (w == ringLength - 1)
            frames[-2] = x[n];

        x[n] = (1.0f - plan.fraction[n]) * a + plan.fraction[n] * b;

        if (++w >= ringLength)
            w = 0;
    }
}

//==============================================================================
void WowFlutterModulator::makeNoiseLanes() noexcept
{
    // The wow and flutter noise chains run side by side in lanes (wow, then flutter): the
    // shelves in lanes 0 and 1 of one set, then the two 1 Hz / 10 Hz low-passes in lanes 0
    // and 1 of another, then the second two in lanes 2 and 3 of the first set. Lanes 2 and 3
    // of the first low-passes are the modulation noise's (see NoiseShaper).
    using Filter = juce::tesk::MultiModeStateVariableFilter;
    const Filter* const firstFilters[] { &noiseFilters[0], &noiseFilters[1], nullptr, nullptr };
    const Filter* const secondFilters[] { nullptr, nullptr, &noiseFilters[2], &noiseFilters[3] };
    auto& lanes = noiseLanes;
    lanes.first.loadFrom (firstFilters);
    lanes.shelvesAndSecond.loadFrom (secondFilters);

    // The two shelves in lanes 0 (wow) and 1 (flutter), with their output mixes.
    const auto& wowCore = wowNoiseShelf.core;
    const auto& flutterCore = flutterNoiseShelf.core;
    const auto withShelves = [] (FloatQuad lanesOfSecond, float wowValue, float flutterValue) noexcept
    {
        return quad::shuffle<0, 1, 2, 3> (FloatQuad::of (wowValue, flutterValue, 0.0f, 0.0f), lanesOfSecond);
    };
    auto& shared = lanes.shelvesAndSecond;
    shared.g = withShelves (shared.g, wowCore.g, flutterCore.g);
    shared.dampingPlusG = withShelves (shared.dampingPlusG, wowCore.g + wowCore.k, flutterCore.g + flutterCore.k);
    shared.norm = withShelves (shared.norm, wowCore.h, flutterCore.h);
    lanes.first.z1 = lanes.first.z2 = shared.z1 = shared.z2 = FloatQuad::zero();
    lanes.lowMix = FloatQuad::of (wowCore.low, flutterCore.low, 0.0f, 0.0f);
    lanes.bandMix = FloatQuad::of (wowCore.band, flutterCore.band, 0.0f, 0.0f);
    lanes.highMix = FloatQuad::of (wowCore.high, flutterCore.high, 0.0f, 0.0f);
}

WowFlutterModulator::NoiseShaper::NoiseShaper (WowFlutterModulator& modulator, ModulationNoise* noiseToShape,
                                               size_t numChannels, size_t offset, size_t numSamplesToShape,
                                               float* destination) noexcept
    : owner (&modulator),
      modulationFilters {},
      first (modulator.noiseLanes.first),
      shelvesAndSecond (modulator.noiseLanes.shelvesAndSecond),
      lowMix (modulator.noiseLanes.lowMix),
      bandMix (modulator.noiseLanes.bandMix),
      highMix (modulator.noiseLanes.highMix),
      lifted (FloatQuad::zero()),
      stageOne (FloatQuad::zero()),
      work (modulator.silence),
      draws (modulator.draws),
      noise (destination),
      numSamples (numSamplesToShape)
{
    jassert (numSamples <= maxNoiseAhead);

    // The wow and flutter lanes go on from the owner's. Lanes 2 and 3 of the first low-passes
    // filter the modulation noise of channels 0 and 1 when it is handed over, in place, with
    // its own filters; a lane without it filters silence. This runs two stages' recursions in
    // one loop on purpose: the modulation noise filters on their own are a latency-bound
    // chain per sample, and in these otherwise idle lanes they cost nothing; the processor at
    // its defaults runs about 7 % slower when ModulationNoise filters its noise itself.
    if (noiseToShape != nullptr)
    {
        work = noiseToShape->getNoisePairs() + 2 * offset;

        for (size_t j = 0; j < juce::jmin ((size_t) 2, numChannels); ++j)
            modulationFilters[2 + j] = &noiseToShape->getFilter ((int) j);
    }

    juce::tesk::StateVariableLanes modulation;
    modulation.loadFrom (modulationFilters);
    const auto withModulation = [] (FloatQuad own, FloatQuad taken) noexcept { return quad::shuffle<0, 1, 2, 3> (own, taken); };
    first.g = withModulation (first.g, modulation.g);
    first.dampingPlusG = withModulation (first.dampingPlusG, modulation.dampingPlusG);
    first.norm = withModulation (first.norm, modulation.norm);
    first.z1 = withModulation (first.z1, modulation.z1);
    first.z2 = withModulation (first.z2, modulation.z2);

    // The random values, in the order the steps use them (wow, then flutter, per sample).
    juce::tesk::RandomBlock::fillWithNextFloats (modulator.random, modulator.draws, 2 * numSamples);
}

void WowFlutterModulator::NoiseShaper::storeStates() noexcept
{
    first.settle();
    shelvesAndSecond.settle();
    first.storeTo (modulationFilters);
    owner->noiseLanes.first = first;
    owner->noiseLanes.shelvesAndSecond = shelvesAndSecond;
}

WowFlutterModulator::NoiseShaper WowFlutterModulator::shapeNoiseAhead (ModulationNoise* noiseToShape, size_t numChannels,
                                                                       size_t numSamples) noexcept
{
    jassert (numSamples <= maxNoiseAhead);
    noiseAhead = numSamples;

    return NoiseShaper (*this, noiseToShape, numChannels, 0, numSamples, noiseShapedAhead);
}
