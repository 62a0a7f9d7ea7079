#pragma once

#include <juce_dsp/juce_dsp.h>

/** Tape hiss added to the record signal. For now it adds nothing. */
class HissGenerator
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block, bool signalPresent);

    /** Hiss gain (linear), whether it mutes without input, and stereo or mono noise. */
    void setHiss (float gain, bool autoMute, bool stereo);
};
