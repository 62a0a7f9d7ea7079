#pragma once

#include <juce_dsp/juce_dsp.h>

/** Treble leaking from each tape track into the other. For now the channels stay apart. */
class CrosstalkFilter
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block);
};
