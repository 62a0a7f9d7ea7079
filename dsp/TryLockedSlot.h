#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce::tesk
{

/** A one-object hand-over slot between a writer that may wait and a reader that never does:
    `set` replaces the content under a spin lock (deleting a content nobody took), `get` tries
    the lock once and takes the content, or returns null when the slot is empty or busy. */
template <typename T>
class TryLockedSlot
{
public:
    void set (std::unique_ptr<T> newContent)
    {
        std::unique_ptr<T> old;
        {
            const juce::SpinLock::ScopedLockType lock (mutex);
            old = std::exchange (content, std::move (newContent));
        }
        // the replaced object is destroyed outside the lock
    }

    std::unique_ptr<T> get() noexcept
    {
        const juce::SpinLock::ScopedTryLockType lock (mutex);
        return lock.isLocked() ? std::move (content) : nullptr;
    }

private:
    juce::SpinLock mutex;
    std::unique_ptr<T> content;
};

} // namespace juce::tesk
