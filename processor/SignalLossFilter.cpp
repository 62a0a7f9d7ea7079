#include "processor/SignalLossFilter.h"

void SignalLossFilter::prepare (double, int) {}

void SignalLossFilter::reset() {}

void SignalLossFilter::process (const juce::dsp::AudioBlock<float>&) {}

void SignalLossFilter::setAmount (float) {}

void SignalLossFilter::applyNoiseSettings() {}
