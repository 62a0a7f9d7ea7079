#pragma once

#include <juce_dsp/juce_dsp.h>

/** Treble lost when the tape loses contact with the head. For now nothing is lost. */
class SignalLossFilter
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block);

    /** How far the cutoff may wander down, 0 (off) .. 1. */
    void setAmount (float amount);
    void applyNoiseSettings();
};
