/*
 * Computes the dB level spectrum of one zero-padded, Hann-windowed block with JUCE's FFT, sized to
 * the next power of two at or above the window length.
 */
#include "visualisation/SpectrumTransform.h"

#include <cmath>

namespace juce::tesk
{

int SpectrumTransform::sizeFor (int windowLength) noexcept
{
    // Smear the bits of W - 1 downwards and add one: the next power of two.
    auto v = (uint32) jmax (1, windowLength) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return jmax (minimumSize, (int) (v + 1u));
}

bool SpectrumTransform::prepare (int windowLength)
{
    const auto n = sizeFor (windowLength);

    if (n == size)
        return false;

    size = n;
    // The real-only transform works in place on 2N floats.
    buffer.setSize (1, 2 * n);
    buffer.clear();
    fft = std::make_unique<dsp::FFT> (roundToInt (std::log2 ((double) n)));
    window = std::make_unique<dsp::WindowingFunction<float>> ((size_t) n, dsp::WindowingFunction<float>::hann, true);
    return true;
}

void SpectrumTransform::computeLevels (int length, float* levels, float floorDb) noexcept
{
    // An unprepared transform writes no levels.
    if (size == 0)
        return;

    auto* data = buffer.getWritePointer (0);
    window->multiplyWithWindowingTable (data, (size_t) jlimit (0, size, length));
    fft->performRealOnlyForwardTransform (data);

    // Single-sided amplitude: twice each bin's magnitude, over N.
    const auto scale = 1.0f / (float) size;
    const auto doubledFloor = 2.0f * floorDb;

    for (int k = 0; k <= size / 2; ++k)
    {
        const auto re = data[2 * k], im = data[2 * k + 1];
        const auto power = 4.0f * (re * re + im * im) * scale * scale;
        // Twenty times log10 of the power, floored at twice floorDb and then halved, is ten times
        // log10 of the power floored at floorDb; zero power gets the floor without taking a log.
        levels[k] = 0.5f * (power > 0.0f ? jmax (20.0f * std::log10 (power), doubledFloor) : doubledFloor);
    }
}

} // namespace juce::tesk
