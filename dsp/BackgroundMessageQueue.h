#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::tesk
{

/** A fixed queue of commands run one at a time by its own background thread, named
    "Convolution background loader". Pushing is wait-free and allocation-free (one pushing
    thread at a time); `popAll` runs every waiting command on the calling thread. */
class BackgroundMessageQueue : private juce::Thread
{
public:
    using Command = juce::dsp::FixedSizeFunction<400, void()>;

    explicit BackgroundMessageQueue (int entries = 1000);
    ~BackgroundMessageQueue() override;

    /** Moves the command into the queue and returns true; returns false, leaving the command
        with the caller, when the queue is full. */
    bool push (Command& command) noexcept;

    /** Runs and removes every waiting command on the calling thread. */
    void popAll();

    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

    using juce::Thread::startThread;
    using juce::Thread::stopThread;
    using juce::Thread::getThreadName;
    using juce::Thread::isThreadRunning;

private:
    void run() override;
    bool popOne();

    juce::CriticalSection popMutex;
    std::vector<Command> storage;
    juce::AbstractFifo fifo;
};

} // namespace juce::tesk
