#pragma once

#include "dsp/FFT.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace juce::tesk
{

/** An impulse response with its own sample rate. A rate of 0 marks a source that could not
    be decoded. */
struct DecodedImpulseResponse
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;

    bool wasDecoded() const noexcept { return sampleRate > 0.0; }
};

/** Decodes an audio file with the basic formats: at most two channels, at most maxLength
    samples (0 = the whole file). Without a decoder: 0 channels, 0 samples, rate 0. */
DecodedImpulseResponse loadStreamToBuffer (std::unique_ptr<juce::InputStream> stream, int maxLength);

/** A copy; a buffer without channels or samples becomes one channel of one sample 1.0. */
juce::AudioBuffer<float> fixNumChannels (const juce::AudioBuffer<float>& buffer);

/** Removes the leading and trailing samples below -80 dB common to all channels; no sample
    at or above the threshold gives one silent sample per channel. */
juce::AudioBuffer<float> trimImpulseResponse (const juce::AudioBuffer<float>& buffer);

/** Resamples to the target rate by band-limited interpolation, low-passed just below the
    lower Nyquist frequency: max(1, L x target / source) samples, rounded (0 when that is not
    finite, as for a source rate of 0); a copy when the rates are equal. Output sample m is read
    at source position m x source / target, with the input taken as silent outside it. */
juce::AudioBuffer<float> resampleImpulseResponse (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate);

/** The number of samples resampleImpulseResponse makes of length samples. */
int resampledLength (int length, double sourceRate, double targetRate);

/** How many source samples either side of a position resampleImpulseResponse reads. */
int resamplingReach (double sourceRate, double targetRate);
juce::AudioBuffer<float> resampleImpulseResponse (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate);

/** The work area of the minimum-phase step, kept between builds so that rebuilds of the same
    size allocate nothing for it. */
struct MinimumPhaseWorkArea
{
    std::unique_ptr<FFT> fft;
    juce::Array<juce::dsp::Complex<float>> a, b;
};

/** Replaces each channel by the minimum-phase response of the same magnitude (through the
    folded real cepstrum), keeping its length. */
void makeMinimumPhase (juce::AudioBuffer<float>& buffer, MinimumPhaseWorkArea& work);

/** The gain that gives the loudest channel a root sum of squares of 0.125 (1 for a response
    too faint to measure). */
float normalisingGain (const juce::AudioBuffer<float>& buffer);

/** Scales all channels so that the loudest one has a root sum of squares of 0.125. */
void normaliseImpulseResponse (juce::AudioBuffer<float>& buffer);

} // namespace juce::tesk
