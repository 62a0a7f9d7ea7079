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

/** A second-order analog prototype (b0 + b1 s + b2 s^2) / (a0 + a1 s + a2 s^2), s normalised
    to the cutoff, turned into a digital filter by the bilinear transform prewarped at the
    cutoff and run in double precision (transposed direct form II). */
struct BilinearBiquad
{
    BilinearBiquad (const double (&analogB)[3], const double (&analogA)[3], double cutoff, double sampleRate)
    {
        const auto c = 1.0 / std::tan (pi * cutoff / sampleRate);
        const auto c2 = c * c;
        const auto norm = 1.0 / (analogA[0] + analogA[1] * c + analogA[2] * c2);

        b[0] = (analogB[0] + analogB[1] * c + analogB[2] * c2) * norm;
        b[1] = 2.0 * (analogB[0] - analogB[2] * c2) * norm;
        b[2] = (analogB[0] - analogB[1] * c + analogB[2] * c2) * norm;
        a[0] = 2.0 * (analogA[0] - analogA[2] * c2) * norm;
        a[1] = (analogA[0] - analogA[1] * c + analogA[2] * c2) * norm;
    }

    /** A low-pass of quality factor q. */
    static BilinearBiquad lowPass (double cutoff, double q, double sampleRate)
    {
        return { { 1.0, 0.0, 0.0 }, { 1.0, 1.0 / q, 1.0 }, cutoff, sampleRate };
    }

    /** A low shelf of the given linear gain below the cutoff (the prototype lowShelf). */
    static BilinearBiquad lowShelf (double cutoff, double q, double gain, double sampleRate)
    {
        const auto A = std::sqrt (gain);
        const auto rootA = std::sqrt (A);
        return { { A * A, A * rootA / q, A }, { 1.0, rootA / q, A }, cutoff, sampleRate };
    }

    double process (double x) noexcept
    {
        const auto y = b[0] * x + z1;
        z1 = b[1] * x - a[0] * y + z2;
        z2 = b[2] * x - a[1] * y;
        return y;
    }

    double b[3] {}, a[2] {};
    double z1 = 0.0, z2 = 0.0;
};

} // namespace colour_test
