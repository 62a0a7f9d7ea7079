#pragma once

#include "dsp/FourSampleMap.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The tone stage of the wet signal: a 400 Hz bass shelf, a 1500 Hz treble shelf, a
    high-pass and a low-pass filter, one chain per channel (at most two).

    Every setting moves over 0.05 s. While a setting moves the filters are updated and run
    sample by sample; at rest they keep their last setting and run block-wise. */
class ToneFilterBank
{
public:
    ToneFilterBank();

    /** Prepares the eight filters for one channel each (allocating) and the ramps, then resets. */
    void prepare (double sampleRate);

    /** Clears the filter states. */
    void reset() noexcept;

    /** Filters channels 0 and 1 of the buffer in place; with one input and one output channel
        only channel 0 (through the first chain). */
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept;

    /** The same as adding a one-channel hum, filtered by its low-pass humFilter, to channels
        0 and 1 and then calling process, with the hum's filter running alongside the tone's.
        Only for two channels at rest; otherwise returns false and touches nothing, and the
        caller adds the hum and calls process itself. */
    bool processWithHum (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                         const float* hum, juce::tesk::MultiModeStateVariableFilter& humFilter) noexcept;

    void setBass (float dB) noexcept     { bass.setTargetValue (dB); }
    void setTreble (float dB) noexcept   { treble.setTargetValue (dB); }
    void setHighPass (float hz) noexcept { highPass.setTargetValue (hz); }
    void setLowPass (float hz) noexcept  { lowPass.setTargetValue (hz); }
    float getBass() const noexcept       { return bass.getTargetValue(); }
    float getTreble() const noexcept     { return treble.getTargetValue(); }
    float getHighPass() const noexcept   { return highPass.getTargetValue(); }
    float getLowPass() const noexcept    { return lowPass.getTargetValue(); }

    static constexpr float bassFrequency = 400.0f;
    static constexpr float trebleFrequency = 1500.0f;

private:
    static constexpr int maximumChannels = 2;

   #if DRIFT_OWL_SIMD_VECTOR
    /** Whether the first numChains chains are at rest in the way the combined passes below handle. */
    bool canRunChainsTogether (int numChains) const noexcept;
    /** The first chain over one channel at rest, its four recursions overlapped. */
    void processChainInOnePass (float* data, size_t numSamples) noexcept;
    /** The same for numBlocks runs of four samples in the filters' block forms; the states are
        snapped at the end when snapStates is true. */
    void processChainInBlocks (float* data, size_t numBlocks, bool snapStates) noexcept;
    /** Both chains over a block at rest, all eight recursions overlapped. */
    template <bool withHum>
    void processChainsTogether (float* left, float* right, size_t numSamples,
                                const float* hum, juce::tesk::MultiModeStateVariableFilter* humFilter) noexcept;
    /** The same for numBlocks runs of four samples, each filter stepping four samples at a
        time in its block form; the states are snapped at the end when snapStates is true. */
    template <bool withHum>
    void processBlocksTogether (float* left, float* right, size_t numBlocks, const float* hum,
                                juce::tesk::MultiModeStateVariableFilter* humFilter, bool snapStates) noexcept;

    /** Four filters' four-sample form, one filter per lane (24 rows of coefficients), with the
        settings it was computed from, so that it is recomputed only when they change. */
    struct LaneBlockForm
    {
        alignas (16) float rows[24][4] {};
        float settings[6][4] {};
        bool valid = false;
    };

    /** Recomputes form's rows from settings (rows: g, dampingPlusG, norm and the low, band
        and high output weights, per lane) unless it holds them already. */
    static void updateForm (LaneBlockForm& form, const float (&settings)[6][4]) noexcept;

    LaneBlockForm shelfForm, cutForm, monoForm;
    /** The hum low-pass's four-sample form, four samples per lane. */
    juce::tesk::FourSampleMap<2> humMap;
   #endif

    juce::SmoothedValue<float> bass { 0.0f }, treble { 0.0f };
    juce::SmoothedValue<float> highPass { 0.0f }, lowPass { 0.0f };
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> highPassFilters;
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> lowPassFilters;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> lowShelves;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> highShelves;
};
