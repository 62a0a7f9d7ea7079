#pragma once

#include "dsp/BackgroundMessageQueue.h"

#include <memory>

namespace juce::tesk
{

/** The loader queue of a convolution: 1000 command slots and the background thread that
    runs them, started at construction and stopped (waiting without limit for the running
    command) at destruction. */
class ConvolutionMessageQueue
{
public:
    ConvolutionMessageQueue();
    ~ConvolutionMessageQueue();

    BackgroundMessageQueue& getQueue() noexcept { return *pimpl; }

private:
    std::unique_ptr<BackgroundMessageQueue> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionMessageQueue)
};

} // namespace juce::tesk
