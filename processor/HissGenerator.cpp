#include "processor/HissGenerator.h"

void HissGenerator::prepare (double, int) {}

void HissGenerator::reset() {}

void HissGenerator::process (const juce::dsp::AudioBlock<float>&, bool) {}

void HissGenerator::setHiss (float, bool, bool) {}
