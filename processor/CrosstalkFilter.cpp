#include "processor/CrosstalkFilter.h"

void CrosstalkFilter::prepare (double, int) {}

void CrosstalkFilter::reset() {}

void CrosstalkFilter::process (const juce::dsp::AudioBlock<float>&) {}
