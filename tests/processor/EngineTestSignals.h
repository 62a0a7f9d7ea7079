#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

/** Measurements shared by the tape-engine tests. */
namespace EngineTestSignals
{
    /** Amplitude of the component at freq in samples [start, start + length) of a signal
        whose sample 0 is time 0 (projection on sine and cosine; exact for whole cycles). */
    inline double toneAmplitude (const std::vector<float>& signal, int start, int length, double freq, double sampleRate)
    {
        double s = 0.0, c = 0.0;
        for (int i = start; i < start + length; ++i)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * freq * i / sampleRate;
            s += signal[(size_t) i] * std::sin (w);
            c += signal[(size_t) i] * std::cos (w);
        }
        return 2.0 * std::sqrt (s * s + c * c) / length;
    }

    /** Amplitude of every bin of a real FFT of the first 2^order samples (no window): a sine
        of amplitude A centred on a bin reads A there. */
    inline std::vector<double> spectrum (const std::vector<float>& signal, int order)
    {
        juce::dsp::FFT fft (order);
        const int size = fft.getSize();
        std::vector<float> work ((size_t) size * 2, 0.0f);
        std::copy (signal.begin(), signal.begin() + size, work.begin());
        fft.performFrequencyOnlyForwardTransform (work.data(), true);

        std::vector<double> amplitude ((size_t) size / 2);
        for (int k = 0; k < size / 2; ++k)
            amplitude[(size_t) k] = 2.0 * work[(size_t) k] / size;
        return amplitude;
    }

    /** s = j tan (pi f / fs) / tan (pi fc / fs): the analogue frequency variable, normalised to
        the cutoff, that a trapezoidal (bilinear, prewarped) filter maps f to. */
    inline std::complex<double> warped (double f, double fc, double sampleRate)
    {
        const double pi = juce::MathConstants<double>::pi;
        return { 0.0, std::tan (pi * f / sampleRate) / std::tan (pi * fc / sampleRate) };
    }

    /** Magnitude of the second-order Butterworth low- and high-pass at f. */
    inline double butterworthLowPass (double f, double fc, double sampleRate)
    {
        const auto s = warped (f, fc, sampleRate);
        return std::abs (1.0 / (s * s + std::sqrt (2.0) * s + 1.0));
    }

    inline double butterworthHighPass (double f, double fc, double sampleRate)
    {
        const auto s = warped (f, fc, sampleRate);
        return std::abs (s * s / (s * s + std::sqrt (2.0) * s + 1.0));
    }

    /** Magnitude of the classic analogue shelving filters (shelf gain in dB, Q 1/sqrt 2 by
        default), bilinear-transformed with prewarping at the corner frequency. */
    inline double lowShelf (double f, double fc, double gainDb, double sampleRate, double q = 0.70710678)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const auto s = warped (f, fc, sampleRate);
        return std::abs (a * (s * s + std::sqrt (a) / q * s + a) / (a * s * s + std::sqrt (a) / q * s + 1.0));
    }

    inline double highShelf (double f, double fc, double gainDb, double sampleRate, double q = 0.70710678)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const auto s = warped (f, fc, sampleRate);
        return std::abs (a * (a * s * s + std::sqrt (a) / q * s + 1.0) / (s * s + std::sqrt (a) / q * s + a));
    }

    inline std::vector<float> sine (int length, double freq, double sampleRate, float amplitude)
    {
        std::vector<float> out ((size_t) length);
        for (int i = 0; i < length; ++i)
            out[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / sampleRate);
        return out;
    }
}
