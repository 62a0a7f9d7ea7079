#include "processor/TapeResponseEQ.h"

void TapeResponseEQ::prepare (double) {}

void TapeResponseEQ::reset() {}

void TapeResponseEQ::process (const juce::dsp::AudioBlock<float>&) {}

void TapeResponseEQ::setAmount (float) {}
