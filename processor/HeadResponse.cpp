#include "processor/HeadResponse.h"

void HeadResponse::prepare (double, int) {}

void HeadResponse::reset() {}

void HeadResponse::process (const juce::dsp::AudioBlock<float>&) {}
