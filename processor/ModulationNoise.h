#pragma once

#include "dsp/MultiModeStateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Modulation noise: the record signal rides on low-passed uniform noise,
    x (1 + g n(t)), so the tape adds a small lift and a noise that follows the signal. */
class ModulationNoise
{
public:
    ModulationNoise();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** process in two halves, for a caller that runs the noise filters itself alongside other
        work: drawNoise fills the work pairs with the block's raw noise (channel after channel,
        the order process draws it) and returns how many samples it drew; the caller then
        filters channel j of the pairs in place with getFilter (j); applyShapedNoise finishes
        the block. The result is exactly that of process. */
    size_t drawNoise (size_t numChannels, size_t numSamples) noexcept;
    juce::tesk::MultiModeStateVariableFilter& getFilter (int channel) noexcept  { return *filters.getUnchecked (channel); }
    /** The work pairs: sample k of channel j (0 or 1) at [2 k + j], so that the two channels
        of a sample are one pair of lanes for the filters that run them side by side. */
    float* getNoisePairs() noexcept                                          { return work.data(); }
    void applyShapedNoise (const juce::dsp::AudioBlock<float>& block) noexcept;
    /** The most samples one call processes (the prepared maximum block). */
    size_t getCapacity() const noexcept  { return work.size() / 2; }

    /** Noise gain (linear), -20 .. -5 dB from the parameter update. */
    void setLevel (float newGain) noexcept  { gain.setTargetValue (newGain); }
    float getLevel() const noexcept         { return gain.getTargetValue(); }

    /** Fixes the noise sequence. The product seeds randomly at construction; tests call this
        to get a repeatable run. */
    void setRandomSeed (juce::int64 seed) noexcept  { random.setSeed (seed); }

private:
    juce::SmoothedValue<float> gain;
    std::vector<float> work;
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> filters;
    juce::Random random;
};
