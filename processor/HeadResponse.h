#pragma once

#include <juce_dsp/juce_dsp.h>

/** The playback head's frequency response in the record chain. For now the signal passes
    through unchanged. */
class HeadResponse
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block);

    bool enabled = true;
};
