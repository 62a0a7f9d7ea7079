#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace juce::tesk
{

/** Level spectrum of one window of audio: Hann window (normalised so its values sum to the
    transform size N), real forward transform, single-sided power scaled so that a full-scale
    sine at a bin centre reads 0 dB. The displays that show spectra share it.

    prepare() allocates; everything else allocates nothing. One thread at a time. */
class SpectrumTransform
{
public:
    /** Smallest transform the displays use: a shorter window is zero-padded to it. */
    static constexpr int minimumSize = 16;

    /** The smallest power of two not below windowLength (and not below minimumSize). */
    static int sizeFor (int windowLength) noexcept;

    /** Sizes the transform for a window length; true when the size changed (the transform,
        window and buffers are then new). */
    bool prepare (int windowLength);

    int getSize() const noexcept     { return size; }
    int getNumBins() const noexcept  { return size / 2 + 1; }

    /** The transform's input: N samples, zero after clearInput(). */
    float* getInput() noexcept  { return buffer.getWritePointer (0); }
    void clearInput() noexcept  { buffer.clear(); }

    /** Windows the first min(length, N) input samples, transforms and writes the N / 2 + 1
        bin levels in dB (ten times log10 of the power) into levels, never below floorDb. */
    void computeLevels (int length, float* levels, float floorDb) noexcept;

private:
    int size = 0;
    std::unique_ptr<dsp::FFT> fft;
    std::unique_ptr<dsp::WindowingFunction<float>> window;
    AudioBuffer<float> buffer;
};

} // namespace juce::tesk
