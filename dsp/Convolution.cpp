/*
 * Runs the convolution on the audio thread and leaves engine building to a ConvolutionEngineQueue
 * and its loader thread. Convolution wraps Impl in a bypass Mixer that fades dry and wet over 0.05
 * s. Impl polls the engine queue on each block, and a ready engine becomes current while the old
 * one becomes previous and is crossfaded out by CrossoverMixer. Retired engines are pushed to the
 * background queue so that they are freed there. Until prepare has run, processSamples returns at
 * once.
 */
#include "dsp/Convolution.h"

#include "dsp/ExponentialRamp.h"

namespace juce::tesk
{

//==============================================================================
Convolution::OptionalQueue::OptionalQueue() : queue (new ConvolutionMessageQueue()), owning (true) {}

// A borrowed queue is never deleted here, so it must outlive this object.
Convolution::OptionalQueue::OptionalQueue (ConvolutionMessageQueue& borrowed) : queue (&borrowed), owning (false) {}

// The moved-from object holds no queue and does not own one, so its destructor deletes nothing.
Convolution::OptionalQueue::OptionalQueue (OptionalQueue&& other) noexcept
    : queue (std::exchange (other.queue, nullptr)), owning (std::exchange (other.owning, false))
{
}

Convolution::OptionalQueue::~OptionalQueue()
{
    if (owning)
        delete queue;
}

//==============================================================================
namespace
{
/** Crossfade from the previous engine to the current one: during the hold only the previous
    engine is heard, then the previous engine's weight follows an exponential ramp from 1 to
    0 (the new engine's weight rises linearly in decibels from -80 dB). */
class CrossoverMixer
{
public:
    CrossoverMixer()
    {
        ramp.setTargetValue (1.0f);
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        // The hold is converted to samples, e.g. 0.1 s at 48000 Hz gives 4800.
        ramp.reset (sampleRate, fadeSeconds.load());
        holdSamples = juce::roundToInt (holdSeconds.load() * sampleRate);

        // The buffers are resized only when the block size or channel count changes, so preparing
        // again with the same spec allocates nothing.
        const auto maxBlock = (int) spec.maximumBlockSize;
        if (gainBuffer.getNumSamples() != maxBlock)
            gainBuffer.setSize (1, maxBlock);
        if (mixBuffer.getNumChannels() != (int) spec.numChannels || mixBuffer.getNumSamples() != maxBlock)
            mixBuffer.setSize ((int) spec.numChannels, maxBlock);

        setIdle();
    }

    void setCrossfade (double fade, double hold)
    {
        fadeSeconds = fade;
        holdSeconds = hold;
        ramp.reset (sampleRate, fade);
        holdSamples = juce::roundToInt (hold * sampleRate);
    }

    void setIdle()
    {
        ramp.setTargetValue (1.0f);
        ramp.reset (sampleRate, fadeSeconds.load());
        holdCounter = 0;
    }

    // The previous engine's gain ramps from 1 to 0, and the counter restarts so that the hold
    // plays first.
    void beginTransition()
    {
        ramp.startRamp (1.0f, 0.0f);
        holdCounter = 0;
    }

    /** output = previous x g + current x (1 - g). Returns true once the hold and the ramp
        are over, also when the fade has no length or was cut short by a new fade time. */
    template <typename ProcessPrevious, typename ProcessCurrent>
    bool process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output,
                  ProcessPrevious&& processPrevious, ProcessCurrent&& processCurrent) noexcept
    {
        // The gain buffer has the prepared block size, so n never exceeds it.
        const auto n = juce::jmin (input.getNumSamples(), output.getNumSamples(), (size_t) gainBuffer.getNumSamples());
        float* gain = gainBuffer.getWritePointer (0);

        for (size_t i = 0; i < n; ++i)
        {
            // Each sample first uses up the hold and then takes the ramp's next value; e.g. with
            // holdSamples 4800 and blocks of 512, the ramp starts at index 192 of the tenth block.
            if (holdCounter < holdSamples)
            {
                gain[i] = 1.0f;
                ++holdCounter;
            }
            else
            {
                gain[i] = ramp.getNextValue();
            }
        }

        const auto channels = juce::jmin ((size_t) mixBuffer.getNumChannels(), output.getNumChannels());
        // The scratch is cleared so that channels the previous engine leaves alone add nothing.
        mixBuffer.clear();
        juce::dsp::AudioBlock<float> mix = juce::dsp::AudioBlock<float> (mixBuffer).getSubsetChannelBlock (0, channels).getSubBlock (0, n);
        const auto in = input.getSubBlock (0, n);
        auto out = output.getSubBlock (0, n);

        // The previous engine runs first because output may be the same block as input, and the
        // current engine then overwrites it.
        processPrevious (in, mix);

        for (size_t c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply (mix.getChannelPointer (c), gain, (int) n);

        // The gain array is reused in place as the current engine's weight.
        for (size_t i = 0; i < n; ++i)
            gain[i] = 1.0f - gain[i];

        processCurrent (in, out);

        for (size_t c = 0; c < channels; ++c)
        {
            juce::FloatVectorOperations::multiply (out.getChannelPointer (c), gain, (int) n);
            juce::FloatVectorOperations::add (out.getChannelPointer (c), mix.getChannelPointer (c), (int) n);
        }

        return holdCounter >= holdSamples && ! ramp.isSmoothing();
    }

private:
    ExponentialRamp ramp;
    juce::AudioBuffer<float> gainBuffer, mixBuffer;
    std::atomic<double> fadeSeconds { 0.05 }, holdSeconds { 0.0 };
    int holdCounter = 0, holdSamples = 0;
    double sampleRate = 44100.0;
};

// Channels that already share storage (in-place processing) are skipped, and output channels
// beyond the input's are left as they are.
void passThrough (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto channels = juce::jmin (input.getNumChannels(), output.getNumChannels());
    const auto n = juce::jmin (input.getNumSamples(), output.getNumSamples());

    for (size_t c = 0; c < channels; ++c)
        if (input.getChannelPointer (c) != output.getChannelPointer (c))
            juce::FloatVectorOperations::copy (output.getChannelPointer (c), input.getChannelPointer (c), (int) n);
}
} // namespace

//==============================================================================
class Convolution::Impl
{
public:
    // The engine queue gets the loader's background queue, so builds and deletions share one
    // thread.
    Impl (int headSize, OptionalQueue&& queue)
        : messageQueue (std::move (queue)),
          engineQueue (std::make_shared<ConvolutionEngineQueue> (messageQueue.get().getQueue(), headSize, 1))
    {
    }

    void loadImpulseResponse (const void* data, int size, int trim, int maxLength, int normalise, int minimumPhase)
    {
        engineQueue->loadImpulseResponse (data, size, trim, maxLength, normalise, minimumPhase);
        sendLoadBeforeAudio();
    }

    void loadImpulseResponse (const juce::File& file, int trim, int maxLength, int normalise, int minimumPhase)
    {
        engineQueue->loadImpulseResponse (file, trim, maxLength, normalise, minimumPhase);
        sendLoadBeforeAudio();
    }

    LoadState getLoadState() const noexcept { return engineQueue->getLoadState(); }

    void setCrossfade (double fade, double hold) { mixer.setCrossfade (fade, hold); }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        // A load the loader thread has not run yet runs here, with any other waiting command
        // (one it is running is waited for), so the first engine already uses it.
        engineQueue->postPendingCommand();
        messageQueue.get().getQueue().popAll();
        // From here on, loads are no longer sent at once but by the audio thread or the next
        // prepare.
        prepared = true;
        mixer.prepare (spec);
        engineQueue->prepare (spec);

        // With no finished engine waiting, the installed engine stays.
        if (auto engine = engineQueue->getEngine())
            currentEngine = std::move (engine);

        // Preparing ends any crossfade, and the previous engine is deleted on this thread.
        previousEngine.reset();
        transitionActive = false;
    }

    void reset()
    {
        // Any crossfade ends here; only the current engine's state is cleared.
        mixer.setIdle();

        if (currentEngine != nullptr)
            currentEngine->reset();

        destroyPreviousEngine();
        transitionActive = false;
    }

    void processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
    {
        // Once prepared, the audio thread sends waiting loads, which keeps it the loader queue's
        // only producer.
        engineQueue->postPendingCommand();

        // The queue is not asked for an engine while a fade runs, so at most two engines are
        // processed per block.
        if (! transitionActive)
            installPendingEngine();

        if (transitionActive)
        {
            const bool finished = mixer.process (
                input, output,
                [this] (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out)
                {
                    // The previous slot is empty when the first engine arrives, in which case the
                    // dry input fades out.
                    if (previousEngine != nullptr)
                        previousEngine->processSamples (in, out);
                    else
                        passThrough (in, out);
                },
                [this] (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out)
                {
                    processCurrent (in, out);
                });

            // The previous engine is retired as soon as the fade is over.
            if (finished)
            {
                destroyPreviousEngine();
                transitionActive = false;
            }
        }
        else
        {
            processCurrent (input, output);
        }
    }

    bool hasEngine() const noexcept { return currentEngine != nullptr; }

private:
    /** Before the first preparation no audio thread sends commands, so a load goes to the
        loader thread at once: decoding and the first build run there, not in the host's call
        to prepare. Once audio may run, the audio thread (or the next preparation) sends it,
        so that the loader queue keeps one producer at a time. */
    void sendLoadBeforeAudio() noexcept
    {
        if (! prepared)
            engineQueue->postPendingCommand();
    }

    void processCurrent (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
    {
        if (currentEngine != nullptr)
            currentEngine->processSamples (input, output);
        else
            passThrough (input, output);
    }

    void installPendingEngine() noexcept
    {
        // An engine still held as previous is retired first, then the old current engine becomes
        // previous and the fade starts.
        if (auto engine = engineQueue->getEngine())
        {
            destroyPreviousEngine();
            previousEngine = std::move (currentEngine);
            currentEngine = std::move (engine);
            mixer.beginTransition();
            transitionActive = true;
        }
    }

    /** Sends the previous engine to the loader thread for deletion; when the loader queue is
        full it is deleted here. */
    void destroyPreviousEngine() noexcept
    {
        if (previousEngine == nullptr)
            return;

        // The lambda owns the engine, so when push refuses it the local command is destroyed at
        // the end of this function and deletes the engine.
        BackgroundMessageQueue::Command command = [engine = std::move (previousEngine)]() mutable { engine.reset(); };
        messageQueue.get().getQueue().push (command);
    }

    OptionalQueue messageQueue;
    std::shared_ptr<ConvolutionEngineQueue> engineQueue;
    std::unique_ptr<MultichannelEngine> previousEngine, currentEngine;
    CrossoverMixer mixer;
    bool transitionActive = false;
    bool prepared = false;
};

//==============================================================================
void Convolution::Mixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Every channel gets its own dry and wet gain with a 0.05 s ramp.
    const auto channels = (size_t) spec.numChannels;
    volumeDry.resize (channels);
    volumeWet.resize (channels);

    for (auto* volumes : { &volumeDry, &volumeWet })
        for (auto& v : *volumes)
            v.reset (spec.sampleRate, 0.05);

    sampleRate = spec.sampleRate;
    // dryBlock takes its memory from dryBlockStorage, allocated here for channels ×
    // maximumBlockSize samples.
    dryBlock = juce::dsp::AudioBlock<float> (dryBlockStorage, channels, spec.maximumBlockSize);
}

void Convolution::Mixer::reset()
{
    // Only the dry scratch is cleared, and a bypass fade under way keeps going.
    dryBlock.clear();
}

template <typename ProcessWet>
void Convolution::Mixer::processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output,
                                         bool isBypassed, ProcessWet&& processWet) noexcept
{
    const auto channels = juce::jmin (input.getNumChannels(), volumeDry.size());
    const auto n = juce::jmin (input.getNumSamples(), output.getNumSamples());

    // Channel 0's dry gain stands for all channels, because every channel's gains are set
    // together. While it ramps, the dry input is copied aside before the wet path can overwrite it
    // in place, then both are scaled and summed.
    if (channels > 0 && volumeDry[0].isSmoothing())
    {
        auto dry = dryBlock.getSubsetChannelBlock (0, channels).getSubBlock (0, n);
        dry.copyFrom (input.getSubsetChannelBlock (0, channels).getSubBlock (0, n));

        for (size_t c = 0; c < channels; ++c)
            volumeDry[c].applyGain (dry.getChannelPointer (c), (int) n);

        processWet (input, output);

        for (size_t c = 0; c < channels; ++c)
            volumeWet[c].applyGain (output.getChannelPointer (c), (int) n);

        output.getSubsetChannelBlock (0, channels).getSubBlock (0, n).add (dry);
        return;
    }

    // A settled bypass runs no wet path and leaves output as it is.
    if (! currentIsBypassed)
        processWet (input, output);

    // A change of bypass only starts the fade: this block was processed in the old state, and the
    // fade is heard from the next block.
    if (isBypassed != currentIsBypassed)
    {
        currentIsBypassed = isBypassed;

        for (size_t c = 0; c < volumeDry.size(); ++c)
        {
            // Setting the target and then resetting snaps each gain to its start value, and the
            // second target aims it at the end; e.g. entering bypass, dry goes from 0 to 1 and wet
            // from 1 to 0 over 0.05 s.
            volumeDry[c].setTargetValue (isBypassed ? 0.0f : 1.0f);
            volumeDry[c].reset (sampleRate, 0.05);
            volumeDry[c].setTargetValue (isBypassed ? 1.0f : 0.0f);

            volumeWet[c].setTargetValue (isBypassed ? 1.0f : 0.0f);
            volumeWet[c].reset (sampleRate, 0.05);
            volumeWet[c].setTargetValue (isBypassed ? 0.0f : 1.0f);
        }
    }
}

//==============================================================================
Convolution::Convolution (int headSize) : Convolution (headSize, OptionalQueue()) {}

Convolution::Convolution (int headSize, OptionalQueue&& queue)
    : pimpl (std::make_unique<Impl> (headSize, std::move (queue)))
{
}

Convolution::~Convolution() = default;

void Convolution::loadImpulseResponse (const void* data, int size, int trim, int maxLength, int normalise, int minimumPhase)
{
    pimpl->loadImpulseResponse (data, size, trim, maxLength, normalise, minimumPhase);
}

void Convolution::loadImpulseResponse (const juce::File& file, int trim, int maxLength, int normalise, int minimumPhase)
{
    pimpl->loadImpulseResponse (file, trim, maxLength, normalise, minimumPhase);
}

Convolution::LoadState Convolution::getLoadState() const noexcept { return pimpl->getLoadState(); }

void Convolution::setCrossfade (double fadeSeconds, double holdSeconds) { pimpl->setCrossfade (fadeSeconds, holdSeconds); }

void Convolution::prepare (const juce::dsp::ProcessSpec& spec)
{
    // isActive is set last, so processing stays a no-op until both parts are prepared.
    mixer.prepare (spec);
    pimpl->prepare (spec);
    isActive = true;
}

void Convolution::reset()
{
    mixer.reset();
    pimpl->reset();
}

void Convolution::processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output, bool isBypassed) noexcept
{
    if (! isActive)
        return;

    // The wet path is Impl's engine processing, so a settled bypass runs no engine at all.
    mixer.processSamples (input, output, isBypassed,
                          [this] (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out)
                          { pimpl->processSamples (in, out); });
}

bool Convolution::hasEngine() const noexcept { return pimpl->hasEngine(); }

} // namespace juce::tesk
