#include "dsp/ConvolutionEngineFactory.h"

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
    preparedAtOwnRate = impulseResponse;

    if (minimumPhase == 1)
        makeMinimumPhase (preparedAtOwnRate, minimumPhaseWork);

    engine.set (makeEngine());
}

std::unique_ptr<MultichannelEngine> ConvolutionEngineFactory::makeEngine()
{
    auto resampled = minimumPhase == 1 ? resampleToMinimumPhase()
                                       : resampleImpulseResponse (impulseResponse, impulseSampleRate, processSpec.sampleRate);

    // The resampled response has the input's level in every sample, so the rate ratio keeps
    // its frequency response in hertz. A normalised response takes the gain that normalises it
    // at its own rate: measured after resampling, the gain would follow the processing rate,
    // and where a lower rate cuts the response's treble it would make up for the lost energy
    // with gain across the whole band.
    const auto gain = (normalise == 1 ? (double) normalisingGain (preparedAtOwnRate) : 1.0)
                    * impulseSampleRate / processSpec.sampleRate;
    resampled.applyGain ((float) gain);

    const auto maxBlock = (int) processSpec.maximumBlockSize;
    return std::make_unique<MultichannelEngine> (resampled, maxBlock, maxBlock, (int) processSpec.numChannels,
                                                 headSize, timeSliced);
}

juce::AudioBuffer<float> ConvolutionEngineFactory::resampleToMinimumPhase()
{
    if (processSpec.sampleRate == impulseSampleRate)
        return preparedAtOwnRate;

    // Resampled with silence on either side, so that the interpolation around the first and
    // last samples is complete instead of cut; the minimum phase then removes the delay, and
    // the response keeps the length it has at this rate without the silence.
    const auto margin = resamplingReach (impulseSampleRate, processSpec.sampleRate);
    const auto length = impulseResponse.getNumSamples();
    juce::AudioBuffer<float> padded (impulseResponse.getNumChannels(), length + 2 * margin);
    padded.clear();

    for (int c = 0; c < impulseResponse.getNumChannels(); ++c)
        padded.copyFrom (c, margin, impulseResponse, c, 0, length);

    auto resampled = resampleImpulseResponse (padded, impulseSampleRate, processSpec.sampleRate);
    makeMinimumPhase (resampled, minimumPhaseWork);

    const auto wanted = resampledLength (length, impulseSampleRate, processSpec.sampleRate);

    if (wanted > 0 && wanted < resampled.getNumSamples())
        resampled.setSize (resampled.getNumChannels(), wanted, true);

    return resampled;
}

} // namespace juce::tesk
