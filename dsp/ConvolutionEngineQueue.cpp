/*
 * Turns load requests into commands for the loader thread, which decode a stream and hand the
 * response to the factory. Each request replaces the one pending command under a spin lock.
 * postPendingCommand, called from the audio thread, pushes that command to the message queue
 * without waiting. The command then calls load, which records the decode's outcome in loadState.
 */
#include "dsp/ConvolutionEngineQueue.h"

namespace juce::tesk
{

ConvolutionEngineQueue::ConvolutionEngineQueue (BackgroundMessageQueue& queue, int headSize, int timeSliced)
    : messageQueue (queue), factory (headSize, timeSliced)
{
}

ConvolutionEngineQueue::~ConvolutionEngineQueue()
{
    pendingCommand = nullptr;
}

void ConvolutionEngineQueue::load (std::unique_ptr<juce::InputStream> stream, int trim, int maxLength,
                                   int normalise, int minimumPhase)
{
    const auto decoded = loadStreamToBuffer (std::move (stream), maxLength);
    factory.setImpulseResponse (decoded, trim, normalise, minimumPhase);
    // Written only after the factory has built the engine from the decoded response, so a reader
    // that sees loaded finds that engine already in the slot.
    loadState = decoded.wasDecoded() ? LoadState::loaded : LoadState::failedToDecode;
}

void ConvolutionEngineQueue::loadImpulseResponse (const void* data, int size, int trim, int maxLength,
                                                  int normalise, int minimumPhase)
{
    setPendingCommand ([weak = weak_from_this(), data, size, trim, maxLength, normalise, minimumPhase]
    {
        if (auto queue = weak.lock())
            queue->load (std::make_unique<juce::MemoryInputStream> (data, (size_t) juce::jmax (0, size), false),
                         trim, maxLength, normalise, minimumPhase);
    });
}

void ConvolutionEngineQueue::loadImpulseResponse (const juce::File& file, int trim, int maxLength,
                                                  int normalise, int minimumPhase)
{
    setPendingCommand ([weak = weak_from_this(), file, trim, maxLength, normalise, minimumPhase]
    {
        if (auto queue = weak.lock())
            queue->load (std::make_unique<juce::FileInputStream> (file), trim, maxLength, normalise, minimumPhase);
    });
}

void ConvolutionEngineQueue::setPendingCommand (BackgroundMessageQueue::Command command)
{
    // The replaced command is moved into this local, which outlives the lock's scope, so it is
    // destroyed after the spin lock is released.
    BackgroundMessageQueue::Command replaced;
    {
        const juce::SpinLock::ScopedLockType lock (pendingLock);
        loadState = LoadState::pending;
        replaced = std::move (pendingCommand);
        pendingCommand = std::move (command);
    }
}

void ConvolutionEngineQueue::postPendingCommand() noexcept
{
    // Only tries the lock: while a request is being stored, nothing is sent on this call.
    const juce::SpinLock::ScopedTryLockType lock (pendingLock);

    if (lock.isLocked() && pendingCommand)
        messageQueue.push (pendingCommand);
}

} // namespace juce::tesk
