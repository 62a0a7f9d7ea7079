#pragma once

#include <juce_dsp/juce_dsp.h>

/** The frequency response of worn tape, scaled by the tape's age. For now the response is
    flat. */
class TapeResponseEQ
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block);

    /** How much of the worn response applies, 0 (none) .. 1 (all). */
    void setAmount (float newAmount);
};
