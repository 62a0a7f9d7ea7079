#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

/** Signals, measurements and analytic filter responses for the tests of the tape colouring
    stages. */
namespace colour_test
{

constexpr double pi = 3.14159265358979323846;
using Complex = std::complex<double>;
using BlockProcess = std::function<void (const juce::dsp::AudioBlock<float>&)>;

/** A stereo (or mono) signal held in vectors, processed in blocks of at most blockSize. */
struct Signal
{
    Signal (size_t numChannels, size_t numSamples)
        : channels (numChannels, std::vector<float> (numSamples, 0.0f)) {}

    size_t size() const { return channels.front().size(); }

    void process (const BlockProcess& process, size_t blockSize = 128)
    {
        for (size_t start = 0; start < size(); start += blockSize)
        {
            const auto n = std::min (blockSize, size() - start);
            float* pointers[2] {};

            for (size_t c = 0; c < channels.size(); ++c)
                pointers[c] = channels[c].data() + start;

            process (juce::dsp::AudioBlock<float> (pointers, channels.size(), n));
        }
    }

    std::vector<std::vector<float>> channels;
};

inline std::vector<float> sine (double frequency, double amplitude, double sampleRate, size_t numSamples)
{
    std::vector<float> x (numSamples);

    for (size_t i = 0; i < numSamples; ++i)
        x[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (i) / sampleRate));

    return x;
}

/** Amplitude of the component at a frequency in x[start ..], over a whole number of periods
    (at least 20). */
inline double amplitudeAt (const std::vector<float>& x, size_t start, double frequency, double sampleRate)
{
    const auto periods = std::max (20.0, std::ceil (0.05 * frequency));
    const auto length = static_cast<size_t> (std::llround (periods * sampleRate / frequency));
    double s = 0.0, c = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto w = 2.0 * pi * frequency * static_cast<double> (start + i) / sampleRate;
        s += x[start + i] * std::sin (w);
        c += x[start + i] * std::cos (w);
    }

    return 2.0 * std::hypot (s, c) / static_cast<double> (length);
}

/** Steady-state gain of a process at a frequency: a sine of the given amplitude through
    channel 0 of a block of numChannels channels (the others silent), measured on channel
    outputChannel after settleSeconds. */
inline double sineGain (const BlockProcess& process, double frequency, double amplitude, double sampleRate,
                        double settleSeconds, size_t numChannels = 1, size_t outputChannel = 0)
{
    const auto settle = static_cast<size_t> (settleSeconds * sampleRate);
    const auto measure = static_cast<size_t> (std::ceil (std::max (20.0, std::ceil (0.05 * frequency)) * sampleRate / frequency)) + 2;
    Signal signal (numChannels, settle + measure);
    signal.channels[0] = sine (frequency, amplitude, sampleRate, settle + measure);
    signal.process (process);
    return amplitudeAt (signal.channels[outputChannel], settle, frequency, sampleRate) / amplitude;
}

inline double rms (const std::vector<float>& x, size_t start = 0)
{
    double sum = 0.0;

    for (size_t i = start; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * x[i];

    return std::sqrt (sum / static_cast<double> (x.size() - start));
}

inline double toDecibels (double gain) { return 20.0 * std::log10 (gain); }

/** Analog prototypes of the bell, shelf and tilt responses, s normalised to the filter
    frequency and A the square root of the linear gain; the trapezoidal filters are their
    bilinear transforms prewarped at that frequency. */
inline Complex bell (Complex s, double q, double A)
{
    return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
}

inline Complex lowShelf (Complex s, double q, double A)
{
    return A * (s * s + s * (std::sqrt (A) / q) + A) / (A * s * s + s * (std::sqrt (A) / q) + 1.0);
}

inline Complex highShelf (Complex s, double q, double A)
{
    return A * (A * s * s + s * (std::sqrt (A) / q) + 1.0) / (s * s + s * (std::sqrt (A) / q) + A);
}

inline Complex tilt (Complex s, double q, double A)
{
    return (A * A * s * s + s * (A / q) + 1.0) / (s * s + s * (A / q) + A * A);
}

/** s = j tan (pi f / fs) / tan (pi fc / fs): the prewarped frequency of the bilinear transform. */
inline Complex warped (double frequency, double cutoff, double sampleRate)
{
    return { 0.0, std::tan (pi * frequency / sampleRate) / std::tan (pi * cutoff / sampleRate) };
}

} // namespace colour_test
