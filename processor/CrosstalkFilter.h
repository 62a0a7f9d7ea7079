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

    /** True where process would take its steady pass over the whole block: two channels, at
        most the prepared size, the gain steady and above the point where the stage is off. */
    bool isSteadyFor (const juce::dsp::AudioBlock<float>& block) const noexcept
    {
        return block.getNumChannels() == 2 && block.getNumSamples() > 0
            && block.getNumSamples() <= (size_t) work.getNumSamples()
            && ! gain.isSmoothing() && gain.getTargetValue() > 1.58e-5f;
    }

    /** The steady pass sample by sample, so that another stage can share its loop: the two
        high-passes side by side (lane 0 left, lane 1 right) and the gain. */
    struct SteadyRun
    {
        /** One sample of both channels, in place, with the arithmetic of process. */
        void step (float& left, float& right) noexcept
        {
            using juce::tesk::FloatPair;
            const auto x = FloatPair::of (left, right);
            const auto v = G * (x - s);
            const auto y = v + s;
            s = y + v;
            const auto leak = (x - y) * k;
            left = x.first() + leak.second();
            right = x.second() + leak.first();
        }

        juce::tesk::FloatPair G, s, k;
    };

    /** For a block where isSteadyFor is true: the run's start, then its states handed back. */
    SteadyRun startSteadyRun() const noexcept;
    void finishSteadyRun (const SteadyRun& run) noexcept;

private:
    juce::SmoothedValue<float> gain { 1.0f };
    juce::OwnedArray<juce::tesk::InlineFirstOrderFilter<float>> filters;
    juce::AudioBuffer<float> work;
};
