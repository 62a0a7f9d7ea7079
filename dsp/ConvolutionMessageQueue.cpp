/*
 * Owns a 1000-slot background command queue whose thread runs from construction until destruction.
 */
#include "dsp/ConvolutionMessageQueue.h"

namespace juce::tesk
{

ConvolutionMessageQueue::ConvolutionMessageQueue() : pimpl (std::make_unique<BackgroundMessageQueue> (1000))
{
    pimpl->startThread();
}

ConvolutionMessageQueue::~ConvolutionMessageQueue()
{
    pimpl->stopThread (-1);
}

} // namespace juce::tesk
