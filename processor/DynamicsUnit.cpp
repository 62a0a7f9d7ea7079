#include "processor/DynamicsUnit.h"

void DynamicsUnit::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    update();
    reset();
    enabled = true;
}

void DynamicsUnit::update() {}

void DynamicsUnit::reset() {}

void DynamicsUnit::process (const juce::dsp::AudioBlock<float>&) {}
