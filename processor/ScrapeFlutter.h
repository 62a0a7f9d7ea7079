#pragma once

#include <juce_dsp/juce_dsp.h>

/** Scrape flutter: a fast (900 Hz) shallow amplitude modulation, as from a tape scraping over
    the heads. */
class ScrapeFlutter
{
public:
    /** Blocks are processed up to maximumBlockSize samples; the rest of a longer one passes. */
    void prepare (double sampleRate, int maximumBlockSize);
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Modulation depth; the tape sets it once, when prepared. */
    void setDepth (float newDepth) noexcept  { depth.setTargetValue (newDepth); }

private:
    /** The phase of each of the next run samples; moves the phase on past them. */
    void stepPhases (double* phases, size_t run) noexcept;

    juce::SmoothedValue<float> depth;
    double phase = 0.0;
    double increment = 0.0;
    int maximumBlockSize = 1;
};
