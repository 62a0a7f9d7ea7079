#pragma once

#include "dsp/InlineFirstOrderFilter.h"
#include "dsp/StateVariableStep.h"
#include <juce_dsp/juce_dsp.h>

/** Treble leaking from each tape track into the other: each channel of a stereo block receives
    the other channel high-passed at 5 kHz, scaled by a smoothed gain. Mono blocks pass
    untouched. */
class CrosstalkFilter
{
public:
    CrosstalkFilter();

    /** Sizes the work buffer (allocating) and prepares the two high-pass filters. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Clears the filter states. */
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Linear gain of the leaked signal; glides there over 0.05 s. */
    void setGain (float newGain) noexcept  { gain.setTargetValue (newGain); }
    float getGainTarget() const noexcept   { return gain.getTargetValue(); }

    static constexpr float highPassFrequency = 5000.0f;

private:
    juce::SmoothedValue<float> gain { 1.0f };
    juce::OwnedArray<juce::tesk::InlineFirstOrderFilter<float>> filters;
    juce::AudioBuffer<float> work;
};
