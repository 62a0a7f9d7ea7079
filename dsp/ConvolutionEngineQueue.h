#pragma once

#include "dsp/BackgroundMessageQueue.h"
#include "dsp/ConvolutionEngineFactory.h"

#include <atomic>

namespace juce::tesk
{

/** Where a convolution, its loader thread and the audio thread meet: load requests become
    commands for the loader thread, the factory builds engines, and the audio thread takes
    finished engines without waiting. Commands hold only weak references, so a command that
    runs after the convolution is gone does nothing.

    A load request only leaves its command pending (under a spin lock, replacing an older
    one that was never sent); the audio thread's postPendingCommand (which only tries the
    lock) or the convolution's prepare sends it to the loader queue, and so does the
    convolution itself for a request made before it was first prepared. So load requests may come
    from any thread while audio runs, and the loader queue keeps one producer at a time. */
class ConvolutionEngineQueue : public std::enable_shared_from_this<ConvolutionEngineQueue>
{
public:
    /** What became of the latest load request. */
    enum class LoadState { none, pending, loaded, failedToDecode };

    ConvolutionEngineQueue (BackgroundMessageQueue& queue, int headSize, int timeSliced);
    ~ConvolutionEngineQueue();

    /** Leaves a load command pending; see the class description. */
    void loadImpulseResponse (const void* data, int size, int trim, int maxLength, int normalise, int minimumPhase);
    void loadImpulseResponse (const juce::File& file, int trim, int maxLength, int normalise, int minimumPhase);

    /** Sends a pending load command to the loader queue; it stays pending when the queue is
        full or a request is being stored at that instant. Never waits. */
    void postPendingCommand() noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec) { factory.setProcessSpec (spec); }

    std::unique_ptr<MultichannelEngine> getEngine() noexcept { return factory.getEngine(); }

    LoadState getLoadState() const noexcept { return loadState.load(); }

private:
    void setPendingCommand (BackgroundMessageQueue::Command command);
    void load (std::unique_ptr<juce::InputStream> stream, int trim, int maxLength, int normalise, int minimumPhase);

    BackgroundMessageQueue& messageQueue;
    ConvolutionEngineFactory factory;
    juce::SpinLock pendingLock;
    BackgroundMessageQueue::Command pendingCommand;
    std::atomic<LoadState> loadState { LoadState::none };
};

} // namespace juce::tesk
