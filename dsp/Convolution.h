#pragma once

#include "dsp/ConvolutionEngineQueue.h"
#include "dsp/ConvolutionMessageQueue.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace juce::tesk
{

/** Zero-latency convolution whose impulse responses are decoded, prepared and turned into
    engines on a background loader thread, then swapped in on the audio thread with a
    crossfade from the previous engine (optionally after a hold). A separate linear fade of
    0.05 s serves bypass switching.

    The audio thread never waits: it takes finished engines with a single try-lock and sends
    retired engines back to the loader thread for deletion. Until an engine is available the
    input passes through unchanged. */
class Convolution
{
public:
    /** The loader queue a convolution uses: its own (owning) or a borrowed one. */
    class OptionalQueue
    {
    public:
        OptionalQueue();
        explicit OptionalQueue (ConvolutionMessageQueue& borrowed);
        OptionalQueue (OptionalQueue&& other) noexcept;
        ~OptionalQueue();

        ConvolutionMessageQueue& get() const noexcept { return *queue; }

    private:
        ConvolutionMessageQueue* queue;
        bool owning;

        JUCE_DECLARE_NON_COPYABLE (OptionalQueue)
    };

    using LoadState = ConvolutionEngineQueue::LoadState;

    explicit Convolution (int headSize);
    Convolution (int headSize, OptionalQueue&& queue);
    ~Convolution();

    /** Requests a load from memory (which must outlive the load): decode, keep at most two
        channels and maxLength samples (0 = all), optionally trim silence, and per build
        resample, optionally make minimum phase, and normalise (flags are 1 for yes). */
    void loadImpulseResponse (const void* data, int size, int trim, int maxLength, int normalise, int minimumPhase);
    void loadImpulseResponse (const juce::File& file, int trim, int maxLength, int normalise, int minimumPhase);

    /** What became of the latest load request: a source that no format decodes reports
        failedToDecode (its engine then passes the signal through). */
    LoadState getLoadState() const noexcept;

    void setCrossfade (double fadeSeconds, double holdSeconds);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** Input and output may be the same block; blocks must not exceed the prepared maximum
        block size. Does nothing before the first prepare. */
    void processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output, bool isBypassed) noexcept;

    /** True while an engine is installed (false only when prepare found none). */
    bool hasEngine() const noexcept;

private:
    class Impl;

    class Mixer
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& spec);
        void reset();

        template <typename ProcessWet>
        void processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output,
                             bool isBypassed, ProcessWet&& processWet) noexcept;

    private:
        std::vector<juce::SmoothedValue<float>> volumeDry, volumeWet;
        juce::dsp::AudioBlock<float> dryBlock;
        juce::HeapBlock<char> dryBlockStorage;
        double sampleRate = 44100.0;
        bool currentIsBypassed = false;
    };

    std::unique_ptr<Impl> pimpl;
    Mixer mixer;
    bool isActive = false;

    JUCE_DECLARE_NON_COPYABLE (Convolution)
};

} // namespace juce::tesk
