#pragma once

#include "dsp/ImpulseResponsePreparation.h"
#include "dsp/MultichannelEngine.h"
#include "dsp/TryLockedSlot.h"

#include <mutex>

namespace juce::tesk
{

/** Keeps the latest impulse response and processing settings and builds a new engine
    into the hand-over slot whenever either changes. Every build resamples the stored
    response to the processing rate, optionally makes it minimum phase, and scales it by
    impulse rate / processing rate, which keeps its frequency response in hertz; a normalised
    response also takes the gain that normalises it at its own rate, so that its level does
    not follow the processing rate. */
class ConvolutionEngineFactory
{
public:
    ConvolutionEngineFactory (int requestedHeadSize, int timeSlicedTail);

    void setProcessSpec (const juce::dsp::ProcessSpec& spec);
    void setImpulseResponse (const DecodedImpulseResponse& response, int trim, int normaliseFlag, int minimumPhaseFlag);

    /** The engine waiting in the slot, or null when there is none or the slot is busy. */
    std::unique_ptr<MultichannelEngine> getEngine() noexcept { return engine.get(); }

    int getHeadSize() const noexcept { return headSize; }

    /** Head size for a request: 0 for none, else the next power of two, at least 64. */
    static int headSizeFor (int requested) noexcept;

private:
    std::unique_ptr<MultichannelEngine> makeEngine();
    /** The stored response resampled to the processing rate and made minimum phase. */
    juce::AudioBuffer<float> resampleToMinimumPhase();

    juce::dsp::ProcessSpec processSpec { 44100.0, 128, 2 };
    juce::AudioBuffer<float> impulseResponse;
    double impulseSampleRate = 44100.0;
    int normalise = 0, minimumPhase = 0;
    /** The stored response as a build at its own rate prepares it (minimum phase when asked). */
    juce::AudioBuffer<float> preparedAtOwnRate;
    const int headSize, timeSliced;
    TryLockedSlot<MultichannelEngine> engine;
    MinimumPhaseWorkArea minimumPhaseWork;
    std::mutex mutex;
};

} // namespace juce::tesk
