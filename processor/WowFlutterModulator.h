#pragma once

#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "processor/ModulationNoise.h"

#include <juce_dsp/juce_dsp.h>

/** Wow and flutter: the record signal is read from a one-second ring at a delay that wanders
    with a slow (1 Hz) and a fast (10 Hz) triangle plus filtered random noise. With both amounts
    at 0 it is an exact one-sample delay. */
class WowFlutterModulator
{
public:
    WowFlutterModulator();

    void prepare (double newSampleRate, int maximumBlockSize);
    /** Phases and ring position back to 0; the ring keeps its content. */
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept  { process (block, nullptr); }

    /** The same, and also filters the raw noise that noiseToShape->drawNoise has just put into
        its work buffer for this block (which must fit it), with its own filters, in the lanes
        the wow and flutter noise filters leave free. */
    void process (const juce::dsp::AudioBlock<float>& block, ModulationNoise* noiseToShape) noexcept;

    /** Wow amount, 0 .. 0.4 from the parameter update. */
    void setWow (float amount) noexcept      { wow.setTargetValue (amount); }
    /** Flutter amount, 0 .. 0.3 from the parameter update. */
    void setFlutter (float amount) noexcept  { flutter.setTargetValue (amount); }

    /** Fixes the noise sequence. The product seeds randomly at construction; tests call this
        to get a repeatable run. */
    void setRandomSeed (juce::int64 seed) noexcept  { random.setSeed (seed); }

private:
    juce::AudioBuffer<float> ring;
    double sampleRate = 44100.0;
    float inverseSampleRate = 1.0f / 44100.0f;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    int writeIndex = 0;
    juce::Random random;
    // wow first, flutter first, wow second, flutter second
    juce::tesk::MultiModeStateVariableFilter noiseFilters[4];
    /** A low shelf of the library's state-variable family (its low-, band- and high-pass
        outputs mixed): 100 Hz, default Q, +60 dB for wow and +40 dB for flutter. Its
        coefficients come from the library's shelf design; its state is kept here, so that the
        two shelves step side by side in lanes. */
    struct NoiseShelf
    {
        float linearGain = 1.0f;
        juce::tesk::SaturatingMultiModeFilter::Coefficients core;
        float firstState = 0.0f, secondState = 0.0f;

        void prepare (double rate) noexcept
        {
            core = juce::tesk::SaturatingMultiModeFilter::computeCoefficients (juce::tesk::SaturatingMultiModeFilter::lowShelf,
                                                                             100.0f, 0.70710677f, linearGain, rate);
            firstState = secondState = 0.0f;
        }
    };

    NoiseShelf wowNoiseShelf, flutterNoiseShelf;
    juce::SmoothedValue<float> wow, flutter;
    float noiseWeight = 0.35f, triangleWeight = 0.65f;
    float wowIncrement = 0.0f, flutterIncrement = 0.0f;
    static constexpr float pi = 3.1415927f;
    static constexpr float twoPi = 6.2831855f;
};
