#include "processor/WowFlutterModulator.h"

#include "dsp/RandomBlock.h"
#include "processor/TapeShaping.h"

#include "dsp/FloatQuad.h"

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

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
    phasesAhead = 0;

    wow.reset (sampleRate, 0.05);
    flutter.reset (sampleRate, 0.05);

    for (auto& filter : noiseFilters)
    {
        filter.prepare (sampleRate, 1);
        filter.reset();
    }

    wowNoiseShelf.prepare (sampleRate);
    flutterNoiseShelf.prepare (sampleRate);

    wowIncrement = inverseSampleRate * 6.2831855f;
    flutterIncrement = inverseSampleRate * 62.831856f;
}

void WowFlutterModulator::reset() noexcept
{
    wowPhase = flutterPhase = 0.0f;
    writeIndex = 0;
    phasesAhead = 0;
}

WowFlutterModulator::PhaseStepper WowFlutterModulator::stepPhasesAhead (size_t numSamples) noexcept
{
    jassert (numSamples <= maxNoiseAhead);
    return stepperInto (wowPhasesAhead, flutterPhasesAhead, writePositionsAhead, juce::jmin (numSamples, maxNoiseAhead));
}

WowFlutterModulator::PhaseStepper WowFlutterModulator::stepperInto (float* wowPhasesOut, float* flutterPhasesOut,
                                                                    int* writePositionsOut, size_t numSamples) const noexcept
{
    PhaseStepper stepper;
    stepper.wowPhase = wowPhase;
    stepper.flutterPhase = flutterPhase;
    stepper.wowIncrement = wowIncrement;
    stepper.flutterIncrement = flutterIncrement;
    stepper.writeIndex = writeIndex;
    stepper.length = ringLength;
    stepper.wowPhases = wowPhasesOut;
    stepper.flutterPhases = flutterPhasesOut;
    stepper.writePositions = writePositionsOut;
    stepper.numSamples = numSamples;
    return stepper;
}

void WowFlutterModulator::finishPhasesAhead (const PhaseStepper& stepper) noexcept
{
    phasesAhead = stepper.numSamples;
    wowPhaseAfter = stepper.wowPhase;
    flutterPhaseAfter = stepper.flutterPhase;
    writeIndexAfter = stepper.writeIndex;
}

void WowFlutterModulator::process (const juce::dsp::AudioBlock<float>& block, ModulationNoise* noiseToShape) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto length = ringLength;
    const auto samplesPerMs = (float) sampleRate * 0.001f;
    const auto numSamples = block.getNumSamples();

    if (length <= 0 || block.getNumChannels() == 0)
        return;

    float* data[2] = { block.getChannelPointer (0),
                       block.getChannelPointer (numChannels > 1 ? 1 : 0) };

    // Noise shaped ahead for exactly this block is taken as it is; otherwise each run's noise
    // is drawn and shaped here, filtering the modulation noise when it is handed over.
    const auto ahead = noiseAhead != 0 && noiseAhead == numSamples;
    jassert (noiseAhead == 0 || ahead);
    noiseAhead = 0;

    // Phases stepped ahead for exactly this block are taken as they are.
    const auto phasesReady = phasesAhead != 0 && phasesAhead == numSamples;
    jassert (phasesAhead == 0 || phasesReady);
    phasesAhead = 0;

    if (phasesReady)
    {
        wowPhase = wowPhaseAfter;
        flutterPhase = flutterPhaseAfter;
        writeIndex = writeIndexAfter;
    }

    jassert (noiseToShape == nullptr || ahead || numSamples <= noiseToShape->getCapacity());

    constexpr size_t runLength = 64;
    // wow and flutter noise per sample, interleaved; two spare values for the last 4-lane store
    float noise[2 * runLength + 2];

    for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const auto run = juce::jmin (runLength, numSamples - runStart);
        const float* runNoise = noiseShapedAhead + 2 * runStart;

        if (! ahead)
        {
            NoiseShaper shaper (*this, noiseToShape, numChannels, runStart, run, noise);
            auto lanes = shaper;

            for (size_t k = 0; k < run; ++k)
                lanes.step (k);

            shaper = lanes;
            shaper.finish();
            runNoise = noise;
        }

        // The serial parts first: the two phases, the two amounts and the write position of
        // each sample of the run, stepped in registers. Then the read position of each sample,
        // its two ring indices and its weight, which depend on nothing but these.
        float wowPhasesOfRun[runLength], flutterPhasesOfRun[runLength], wows[runLength], flutters[runLength];
        int writePositionsOfRun[runLength];
        const float* wowPhases = wowPhasesOfRun;
        const float* flutterPhases = flutterPhasesOfRun;
        const int* writePositions = writePositionsOfRun;
        auto runWriteIndex = writeIndex;

        if (phasesReady)
        {
            wowPhases = wowPhasesAhead + runStart;
            flutterPhases = flutterPhasesAhead + runStart;
            writePositions = writePositionsAhead + runStart;
            runWriteIndex = writePositions[0];
        }
        else
        {
            auto stepper = stepperInto (wowPhasesOfRun, flutterPhasesOfRun, writePositionsOfRun, run);

            for (size_t k = 0; k < run; ++k)
                stepper.step (k);

            wowPhase = stepper.wowPhase;
            flutterPhase = stepper.flutterPhase;
            writeIndex = stepper.writeIndex;
        }

        TapeShaping::fillWithNextValues (wow, wows, run);
        TapeShaping::fillWithNextValues (flutter, flutters, run);

        // p is at least 0, where truncation is the floor; i0 lies in 0 .. length - 1, and the
        // previous frame of frame 0 is the repeated frame -1.
        int index[runLength];
        float fraction[runLength];
        const auto lengthAsFloat = (float) length;
        size_t k = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        {
            const auto zeroF = FloatQuad::zero();
            const auto piF = FloatQuad::all (pi);
            const auto invPi = FloatQuad::all (0.31830987f);
            const auto oneF = FloatQuad::all (1.0f);
            const auto threeF = FloatQuad::all (3.0f);
            const auto halfF = FloatQuad::all (0.5f);
            const auto fourF = FloatQuad::all (4.0f);
            const auto triangleW = FloatQuad::all (triangleWeight);
            const auto noiseW = FloatQuad::all (noiseWeight);
            const auto perMs = FloatQuad::all (samplesPerMs);
            const auto lengthF = FloatQuad::all (lengthAsFloat);

            // triangle01 of four phases, both of its branches formed and the right one kept.
            const auto triangle = [&] (FloatQuad phase) noexcept
            {
                const auto t = quad::mul (quad::add (phase, phase), invPi);
                const auto below = quad::lessThan (phase, piF);
                const auto folded = quad::bitOr (quad::bitAnd (below, quad::sub (t, oneF)), quad::bitAndNot (below, quad::sub (threeF, t)));
                return quad::add (quad::mul (folded, halfF), halfF);
            };

            const auto softMagnitude = [] (FloatQuad x) noexcept
            {
                return quad::sub (quad::sqrt (quad::add (quad::mul (x, x), FloatQuad::all (0.1f))), FloatQuad::all (0.31622776f));
            };

            for (; k + 4 <= run; k += 4)
            {
                const auto wowTriangle = quad::mul (triangle (FloatQuad::load (wowPhases + k)), fourF);
                const auto flutterTriangle = triangle (FloatQuad::load (flutterPhases + k));
                // the noise is stored wow, flutter, wow, flutter, ...
                const auto pairsA = FloatQuad::load (runNoise + 2 * k);
                const auto pairsB = FloatQuad::load (runNoise + 2 * k + 4);
                const auto wowNoise = softMagnitude (quad::shuffle<0, 2, 0, 2> (pairsA, pairsB));
                const auto flutterNoise = softMagnitude (quad::shuffle<1, 3, 1, 3> (pairsA, pairsB));

                const auto delayMs = quad::add (quad::mul (FloatQuad::load (wows + k), quad::add (quad::mul (triangleW, wowTriangle), quad::mul (noiseW, wowNoise))), quad::mul (FloatQuad::load (flutters + k), quad::add (quad::mul (noiseW, flutterNoise), quad::mul (triangleW, flutterTriangle))));

                const auto written = quad::toFloats (IntQuad::load (writePositions + k));
                auto p = quad::add (quad::sub (written, quad::mul (delayMs, perMs)), lengthF);
                p = quad::sub (p, quad::bitAnd (quad::greaterOrEqual (p, lengthF), lengthF));

                // Beyond the ring after one turn only for a delay below 0, which needs the
                // scalar steps below.
                if (quad::signBits (quad::greaterOrEqual (p, lengthF)) != 0)
                    break;

                const auto inside = quad::greaterOrEqual (p, zeroF);
                p = quad::bitOr (quad::bitAnd (inside, p), quad::bitAndNot (inside, written));

                const auto i0 = quad::truncate (p);
                quad::store (fraction + k, quad::sub (p, quad::toFloats (i0)));
                i0.store (index + k);
            }
        }
       #endif

        for (; k < run; ++k)
        {
            const auto wowTriangle = TapeShaping::triangle01 (wowPhases[k]) * 4.0f;
            const auto flutterTriangle = TapeShaping::triangle01 (flutterPhases[k]);
            const auto wowNoise = TapeShaping::softMagnitude (runNoise[2 * k]);
            const auto flutterNoise = TapeShaping::softMagnitude (runNoise[2 * k + 1]);

            const auto delayMs = wows[k] * (triangleWeight * wowTriangle + noiseWeight * wowNoise)
                               + flutters[k] * (noiseWeight * flutterNoise + triangleWeight * flutterTriangle);

            auto p = (float) writePositions[k] - delayMs * samplesPerMs + lengthAsFloat;

            // The delay is a few milliseconds at most; anything outside the ring (a non-finite
            // delay) reads the previous sample rather than outside the buffer.
            if (! std::isfinite (p))
                p = (float) writePositions[k];

            while (p >= lengthAsFloat)
                p -= lengthAsFloat;

            if (! (p >= 0.0f))
                p = (float) writePositions[k];

            const auto i0 = (int) p;
            fraction[k] = p - (float) i0;
            index[k] = i0;
        }

        // Each sample reads before it writes, so a read of the sample just written sees it.
        // A write of frame length - 1 also goes to frame -1, which repeats it.
        auto* frames = ringFrames.data() + 2;
        auto w = runWriteIndex;

        if (numChannels == 2)
        {
            auto* left = data[0] + runStart;
            auto* right = data[1] + runStart;

            for (size_t n = 0; n < run; ++n)
            {
                // (1 - f) a + f b on both channels: lanes 0, 1 hold the left and right results.
                const auto f = fraction[n];
                const auto products = FloatLanes::load (frames + 2 * ((std::ptrdiff_t) index[n] - 1))
                                    * FloatLanes::set (1.0f - f, 1.0f - f, f, f);
                const auto interpolated = products + FloatLanes::swapHalves (products);

                frames[2 * w] = left[n];
                frames[2 * w + 1] = right[n];

                if (w == length - 1)
                {
                    frames[-2] = left[n];
                    frames[-1] = right[n];
                }

                alignas (16) float out[4];
                interpolated.store (out);
                left[n] = out[0];
                right[n] = out[1];

                if (++w >= length)
                    w = 0;
            }
        }
        else
        {
            auto* x = data[0] + runStart;

            for (size_t n = 0; n < run; ++n)
            {
                const auto* before = frames + 2 * ((std::ptrdiff_t) index[n] - 1);
                const auto a = before[0];
                const auto b = before[2];
                frames[2 * w] = x[n];

                if (w == length - 1)
                    frames[-2] = x[n];

                x[n] = (1.0f - fraction[n]) * a + fraction[n] * b;

                if (++w >= length)
                    w = 0;
            }
        }
    }
}

//==============================================================================
WowFlutterModulator::NoiseShaper::NoiseShaper (WowFlutterModulator& modulator, ModulationNoise* noiseToShape,
                                               size_t numChannels, size_t offset, size_t numSamplesToShape,
                                               float* destination) noexcept
    : owner (&modulator),
      firstFilters { &modulator.noiseFilters[0], &modulator.noiseFilters[1], nullptr, nullptr },
      secondFilters { &modulator.noiseFilters[2], &modulator.noiseFilters[3], nullptr, nullptr },
      draws (modulator.draws),
      noise (destination),
      numSamples (numSamplesToShape)
{
    jassert (numSamples <= maxNoiseAhead);

    // The wow and flutter noise chains run side by side in lanes (lane 0 wow, lane 1 flutter):
    // the shelves, then the two 1 Hz / 10 Hz low-passes, then the second two. Lanes 2 and 3 of
    // the first low-passes filter the modulation noise of channels 0 and 1 when it is handed
    // over, in place; a lane without it filters silence.
    for (int j = 0; j < 2; ++j)
    {
        if (noiseToShape != nullptr && (size_t) j < numChannels)
        {
            work[j] = noiseToShape->getWork (j) + offset;
            firstFilters[2 + j] = &noiseToShape->getFilter (j);
        }
        else
        {
            work[j] = modulator.silence[j];
        }
    }

    first.loadFrom (firstFilters);
    second.loadFrom (secondFilters);
    lifted = stageOne = FloatLanes::fill (0.0f);

    // The two shelves in lanes 0 (wow) and 1 (flutter), with their output mixes.
    const auto& wowShelf = modulator.wowNoiseShelf;
    const auto& flutterShelf = modulator.flutterNoiseShelf;
    const auto& wowCore = wowShelf.core;
    const auto& flutterCore = flutterShelf.core;
    shelves.g = FloatLanes::set (wowCore.g, flutterCore.g, 0.0f, 0.0f);
    shelves.dampingPlusG = FloatLanes::set (wowCore.g + wowCore.k, flutterCore.g + flutterCore.k, 0.0f, 0.0f);
    shelves.norm = FloatLanes::set (wowCore.h, flutterCore.h, 0.0f, 0.0f);
    shelves.z1 = FloatLanes::set (wowShelf.firstState, flutterShelf.firstState, 0.0f, 0.0f);
    shelves.z2 = FloatLanes::set (wowShelf.secondState, flutterShelf.secondState, 0.0f, 0.0f);
    lowMix = FloatLanes::set (wowCore.low, flutterCore.low, 0.0f, 0.0f);
    bandMix = FloatLanes::set (wowCore.band, flutterCore.band, 0.0f, 0.0f);
    highMix = FloatLanes::set (wowCore.high, flutterCore.high, 0.0f, 0.0f);

    // The random values, in the order the steps use them (wow, then flutter, per sample).
    juce::tesk::RandomBlock::fillWithNextFloats (modulator.random, modulator.draws, 2 * numSamples);
}

void WowFlutterModulator::NoiseShaper::storeStates() noexcept
{
    first.storeTo (firstFilters);
    second.storeTo (secondFilters);

    alignas (16) float firsts[4], seconds[4];
    shelves.z1.store (firsts);
    shelves.z2.store (seconds);
    owner->wowNoiseShelf.firstState = firsts[0];
    owner->wowNoiseShelf.secondState = seconds[0];
    owner->flutterNoiseShelf.firstState = firsts[1];
    owner->flutterNoiseShelf.secondState = seconds[1];
}

WowFlutterModulator::NoiseShaper WowFlutterModulator::shapeNoiseAhead (ModulationNoise* noiseToShape, size_t numChannels,
                                                                       size_t numSamples) noexcept
{
    jassert (numSamples <= maxNoiseAhead);
    noiseAhead = numSamples;

    return NoiseShaper (*this, noiseToShape, numChannels, 0, numSamples, noiseShapedAhead);
}
