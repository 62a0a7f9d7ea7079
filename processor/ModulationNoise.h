#pragma once

#include "dsp/MultiModeStateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

/** Modulation noise: the record signal rides on low-passed uniform noise,
    x (1 + g n(t)), so the tape adds a small lift and a noise that follows the signal. */
class ModulationNoise
{
public:
    ModulationNoise();

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Noise gain (linear), -20 .. -5 dB from the parameter update. */
    void setLevel (float newGain) noexcept  { gain.setTargetValue (newGain); }

    /** Fixes the noise sequence. The product seeds randomly at construction; tests call this
        to get a repeatable run. */
    void setRandomSeed (juce::int64 seed) noexcept  { random.setSeed (seed); }

private:
    juce::SmoothedValue<float> gain;
    juce::AudioBuffer<float> work;
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> filters;
    juce::Random random;
};
