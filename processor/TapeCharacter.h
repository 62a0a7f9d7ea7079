#pragma once

#include "processor/CrosstalkFilter.h"
#include "processor/DynamicsUnit.h"
#include "processor/HeadResponse.h"
#include "processor/HissGenerator.h"
#include "processor/ModulationNoise.h"
#include "processor/ScrapeFlutter.h"
#include "processor/SignalLossFilter.h"
#include "processor/TapeResponseEQ.h"
#include "processor/TapeSaturation.h"
#include "processor/WowFlutterModulator.h"

#include <juce_dsp/juce_dsp.h>

/** The colour a tape gives to what it records: a chain of stages run in a fixed order on
    each chunk (at most 128 samples) of the record signal, in place.

    Order: wow and flutter, modulation noise, scrape flutter, saturation, head response,
    dynamics, crosstalk, hiss, response equaliser, two signal-loss filters. The stages are
    public so the parameter update can reach their setters. */
class TapeCharacter
{
public:
    TapeCharacter() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void process (const juce::dsp::AudioBlock<float>& block, bool drySignalPresent) noexcept;
    void reset();

    /** Draws the modulation noise of the next process call (numSamples samples, at most the
        prepared maximum block and WowFlutterModulator::maxNoiseAhead, numChannels channels)
        and returns the shaper whose steps shape it together with the wow and flutter noise, so
        that a caller can run those filters inside a loop of its own; the caller steps every
        sample and calls finish before that process call, which then uses the shaped noise. The
        random values are drawn in the same order as process draws them. */
    WowFlutterModulator::NoiseShaper shapeNoiseAhead (size_t numChannels, size_t numSamples) noexcept;

    /** Whether shapeNoiseAhead can take a block of this size. */
    bool canShapeNoiseAhead (size_t numSamples) const noexcept
    {
        return numSamples > 0 && numSamples <= WowFlutterModulator::maxNoiseAhead && numSamples <= modulationNoise.getCapacity();
    }

    /** Fixes every random sequence of the chain. The product keeps the random seeds made at
        construction; tests call this to get repeatable runs. */
    void setRandomSeeds (juce::int64 seed) noexcept;

    /** Switches the colouring (saturation, head response, dynamics, crosstalk, hiss, response
        equaliser and signal loss) on or off; the modulation stages always run. The product
        always colours; tests of the tape's own timing and levels switch it off to measure the
        tape alone. */
    void setColouring (bool shouldColour) noexcept  { colouring = shouldColour; }

    HissGenerator hiss;
    HeadResponse headResponse;
    SignalLossFilter signalLoss1, signalLoss2;
    TapeSaturation saturation;
    CrosstalkFilter crosstalk;
    ModulationNoise modulationNoise;
    WowFlutterModulator wowFlutter;
    TapeResponseEQ responseEQ;
    ScrapeFlutter scrape;
    DynamicsUnit dynamics;

private:
    bool colouring = true;
    // Samples of modulation noise drawn and shaped ahead of the next process call.
    size_t noiseAhead = 0;
};
