/*
 * Runs queued commands one at a time, either on the background thread or on the caller of popAll.
 * push moves a command into a slot reserved through the AbstractFifo, and popOne runs the oldest
 * waiting slot and then empties it. popAll and the run loop both hold popMutex while popping, so a
 * command is never run by both at once.
 */
#include "dsp/BackgroundMessageQueue.h"

namespace juce::tesk
{

BackgroundMessageQueue::BackgroundMessageQueue (int entries)
    : juce::Thread ("Convolution background loader"),
      storage ((size_t) entries),
      fifo (entries)
{
}

BackgroundMessageQueue::~BackgroundMessageQueue()
{
    // The owner stops the thread first; waiting commands are cleared with the storage.
    stopThread (-1);
}

bool BackgroundMessageQueue::push (Command& command) noexcept
{
    if (fifo.getFreeSpace() == 0)
        return false;

    // A write of one element fills exactly one of the two blocks, so only one branch stores.
    const auto scope = fifo.write (1);

    if (scope.blockSize1 != 0)
        storage[(size_t) scope.startIndex1] = std::move (command);
    else if (scope.blockSize2 != 0)
        storage[(size_t) scope.startIndex2] = std::move (command);

    command = nullptr; // a moved-from command still holds its (emptied) callable
    return true;
}

bool BackgroundMessageQueue::popOne()
{
    if (fifo.getNumReady() == 0)
        return false;

    // The read scope frees the slot only when it is destroyed at the end of popOne, after the
    // command has run and been cleared, so a push cannot overwrite a running command.
    auto scope = fifo.read (1);
    auto& slot = storage[(size_t) (scope.blockSize1 != 0 ? scope.startIndex1 : scope.startIndex2)];
    slot();
    // Clearing the slot destroys the command's captures here, on the thread that ran it.
    slot = nullptr;
    return true;
}

void BackgroundMessageQueue::popAll()
{
    const juce::ScopedLock lock (popMutex);
    while (popOne())
    {
    }
}

void BackgroundMessageQueue::run()
{
    while (! threadShouldExit())
    {
        bool ran = false;
        {
            const juce::ScopedLock lock (popMutex);
            ran = popOne();
        }

        if (! ran)
            wait (10);
    }
}

} // namespace juce::tesk
