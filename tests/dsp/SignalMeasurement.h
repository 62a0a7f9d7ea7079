#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace drift_owl_test
{

constexpr double pi = 3.14159265358979323846;

/** Magnitude of a filter's steady-state response to a sine, found by running the sine
    through blocks of the filter until the transient has died away and then correlating the
    output with a sine and a cosine over a whole number of periods. */
inline double measureSineGain (const std::function<void (const juce::dsp::AudioBlock<float>&)>& process,
                               double frequency, double sampleRate, double settleSeconds)
{
    const auto samplesPerPeriod = sampleRate / frequency;
    const auto periods = std::max (20.0, std::ceil (0.05 * frequency));
    const auto measureSamples = static_cast<size_t> (std::llround (periods * samplesPerPeriod));
    const auto settleSamples = static_cast<size_t> (settleSeconds * sampleRate);
    const auto total = settleSamples + measureSamples;

    std::vector<float> data (512);
    double sumSin = 0.0, sumCos = 0.0;
    const auto w = 2.0 * pi * frequency / sampleRate;

    for (size_t start = 0; start < total; start += data.size())
    {
        const auto n = std::min (data.size(), total - start);

        for (size_t i = 0; i < n; ++i)
            data[i] = static_cast<float> (std::sin (w * static_cast<double> (start + i)));

        float* channels[] = { data.data() };
        process (juce::dsp::AudioBlock<float> (channels, 1, n));

        for (size_t i = 0; i < n; ++i)
        {
            const auto index = start + i;

            if (index >= settleSamples)
            {
                sumSin += data[i] * std::sin (w * static_cast<double> (index));
                sumCos += data[i] * std::cos (w * static_cast<double> (index));
            }
        }
    }

    const auto scale = 2.0 / static_cast<double> (measureSamples);
    return std::hypot (sumSin * scale, sumCos * scale);
}

inline double toDecibels (double gain) { return 20.0 * std::log10 (gain); }

} // namespace drift_owl_test
