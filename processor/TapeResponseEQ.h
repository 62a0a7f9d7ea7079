#pragma once

#include "dsp/FourSampleMap.h"
#include "dsp/SaturatingMultiModeFilter.h"

#include <juce_dsp/juce_dsp.h>

/** The frequency response of worn tape, scaled by the tape's age: six bands per channel (a
    low-shelf cut of the deep bass, a broad lift of the low mids, a resonant dip and bump in the
    bass, a deep resonant notch near 10 kHz and a gentle high shelf) and a level trim of up to
    -5 dB. At amount 0 the stage does nothing. */
class TapeResponseEQ
{
public:
    static constexpr int numBands = 6;

    /** Builds the full response (amount 1). */
    TapeResponseEQ();

    /** Prepares and resets the twelve filters (allocating). */
    void prepare (double sampleRate);
    void reset();
    /** Filters the first two channels of the block and applies the trim. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** How much of the worn response applies, 0 (none) .. 1 (all): every band gets amount times
        its level in dB. */
    void setAmount (float newAmount);
    float getAmount() const noexcept  { return amount; }

private:
    static float bandGain (float dB) noexcept;
    /** Whether every band is steady and has the same coefficients on both channels. */
    bool canRunMaps() const noexcept;
    void updateMaps() noexcept;
    /** Both channels through the six bands, four samples per step of each pair of bands. */
    void processWithMaps (float* left, float* right, size_t numSamples) noexcept;

    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> filters[2];
    const int types[numBands] { 4, 3, 3, 3, 3, 5 };
    const float gainsDb[numBands] { -8.0f, 4.5f, -1.0f, 3.0f, -16.5f, 1.5f };
    const double frequencies[numBands] { 21.0, 365.0, 87.0, 158.0, 9900.0, 7500.0 };
    const float qs[numBands] { 0.707f, 0.16f, 5.6f, 3.8f, 3.2f, 0.27f };
    float amount = 1.0f;
    /** Bands 2p and 2p + 1 as one linear part of four states. */
    juce::tesk::FourSampleMap<4> pairMaps[numBands / 2];
};
