#pragma once

#include <juce_dsp/juce_dsp.h>

/** The MIX control: the wet signal and a copy of the block's dry input mixed by the balanced
    rule (both at full level at 50 %, the other one fading out towards either end), each level
    ramping linearly over 0.05 s.

    It computes what juce::dsp::DryWetMixer with that rule and no wet latency computes, bit for
    bit (each signal times its level, then the sum), in one pass over the block instead of
    three and without that mixer's FIFO. */
class DryWetMix
{
public:
    DryWetMix();

    /** Sizes the dry copy (allocating) and sets the ramps for the rate; the levels jump to
        their targets. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** The levels jump to their targets. */
    void reset() noexcept;

    /** The wet proportion, 0 .. 1 (limited to it); the levels ramp to the new values. */
    void setWetMixProportion (float proportion) noexcept;

    /** Copies the dry block (at most the prepared channels and block size). */
    void pushDrySamples (const juce::dsp::AudioBlock<float>& dry) noexcept;

    /** Replaces the wet block with the mix of it and the dry block pushed last (as long as it). */
    void mixWetSamples (const juce::dsp::AudioBlock<float>& wet) noexcept;

private:
    void updateLevels() noexcept;

    juce::AudioBuffer<float> dryCopy;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryLevel, wetLevel;
    double sampleRate = 44100.0;
    // The wet proportion; all wet until a proportion is set, as the library's mixer starts.
    float mix = 1.0f;
};
