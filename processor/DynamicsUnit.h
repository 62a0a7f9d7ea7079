#pragma once

#include <juce_dsp/juce_dsp.h>

/** The tape's soft compression in the record chain. For now the signal passes through
    unchanged. */
class DynamicsUnit
{
public:
    /** Takes the sample rate and switches the unit on. */
    void prepare (double newSampleRate);
    void update();
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block);

    bool enabled = false;

private:
    double sampleRate = 44100.0;
};
