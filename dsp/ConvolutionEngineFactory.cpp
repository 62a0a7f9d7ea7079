#include "dsp/ConvolutionEngineFactory.h"

#include <cmath>

namespace juce::tesk
{

int ConvolutionEngineFactory::headSizeFor (int requested) noexcept
{
    return requested <= 0 ? 0 : juce::jmax (64, juce::nextPowerOfTwo (requested));
}

ConvolutionEngineFactory::ConvolutionEngineFactory (int requestedHeadSize, int timeSlicedTail)
    : impulseResponse (1, 1), headSize (headSizeFor (requestedHeadSize)), timeSliced (timeSlicedTail)
{
    impulseResponse.setSample (0, 0, 1.0f);
}

void ConvolutionEngineFactory::setProcessSpec (const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock (mutex);
    processSpec = spec;
    engine.set (makeEngine());
}

void ConvolutionEngineFactory::setImpulseResponse (const DecodedImpulseResponse& response, int trim,
                                                   int normaliseFlag, int minimumPhaseFlag)
{
    const std::lock_guard<std::mutex> lock (mutex);
    normalise = normaliseFlag;
    minimumPhase = minimumPhaseFlag;
    impulseSampleRate = response.sampleRate;
    auto corrected = fixNumChannels (response.buffer);
    impulseResponse = trim == 1 ? trimImpulseResponse (corrected) : std::move (corrected);
    engine.set (makeEngine());
}

std::unique_ptr<MultichannelEngine> ConvolutionEngineFactory::makeEngine()
{
    auto resampled = resampleImpulseResponse (impulseResponse, impulseSampleRate, processSpec.sampleRate);

    if (minimumPhase == 1)
        makeMinimumPhase (resampled, minimumPhaseWork);

    if (normalise == 1)
    {
        normaliseImpulseResponse (resampled);

        // A resampled response has more (or fewer) samples of the same shape, so its energy,
        // and with it the normalised response's in-band gain, would follow the processing
        // rate. Measuring the energy at the impulse's own rate keeps the level of what is
        // convolved the same at every host rate.
        resampled.applyGain ((float) std::sqrt (impulseSampleRate / processSpec.sampleRate));
    }
    else
        resampled.applyGain ((float) (impulseSampleRate / processSpec.sampleRate));

    const auto maxBlock = (int) processSpec.maximumBlockSize;
    return std::make_unique<MultichannelEngine> (resampled, maxBlock, maxBlock, (int) processSpec.numChannels,
                                                 headSize, timeSliced);
}

} // namespace juce::tesk
