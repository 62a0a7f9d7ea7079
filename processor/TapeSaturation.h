#pragma once

#include "dsp/FourSampleMap.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "processor/SaturationQualitySwitch.h"

#include <juce_dsp/juce_dsp.h>

/** The tape's saturation stage of the record chain.

    The signal is tilted (lows up 17.5 dB, highs down 17.5 dB around 1 kHz) before an
    asymmetric rational saturation curve and tilted back afterwards, so low frequencies
    saturate first; a 5 Hz high-pass then removes the offset that the asymmetric curve makes.
    Fixed gains around the curve multiply to 1, so small signals pass with the curve's slope
    at 0 (about 1.09).

    In high quality the curve runs oversampled: 4x at 44.1 and 48 kHz, 2x at 88.2 and 96 kHz,
    not at all at other rates. The oversampler's latency is not compensated here: the parameter
    update shortens the head delays by getActiveOversampler()->getLatencyInSamples(). A change
    of highQuality moves from one curve to the other through a SaturationQualitySwitch, which
    lines the paths up in time before it crossfades them. */
class TapeSaturation
{
public:
    TapeSaturation();

    /** Prepares the filters and every oversampler (allocating) and picks the oversampler for
        the rate. */
    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    /** Saturates the first two channels of the block in place; the block may have at most
        maximumBlockSize samples. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The oversampler in use: the one for the current rate in high quality, else the 1x one. */
    juce::tesk::HalfBandOversampler* getActiveOversampler() const noexcept;

    /** The asymmetric curve: slope about 1.09 at 0, levelling off near 0.8155 for positive and
        near -0.7015 for negative inputs, held at its values at +-6 beyond. */
    static float saturationCurve (float x) noexcept;
    /** Applies saturationCurve to numSamples samples in place (several at a time where the
        processor allows, with the same results). */
    static void saturate (float* data, size_t numSamples) noexcept;

    /** High quality (oversampled) processing; set by the parameter update. A change after
        reset completes within SaturationQualitySwitch::glideSeconds + fadeSeconds. */
    bool highQuality = true;

private:
    static void applyCurve (const juce::dsp::AudioBlock<float>& block, size_t numChannels) noexcept;
    /** The curve on the emphasised block: plain, oversampled, or both blended while the
        quality switches. */
    void applyCurves (float* const* channels, size_t numChannels, size_t numSamples) noexcept;
    /** The oversampled curve in place, the oversampler cleared first when it was idle. */
    void applyOversampledCurve (float* const* channels, size_t numChannels, size_t numSamples) noexcept;
    /** Whether the four-sample maps can run both channels of a stereo block. */
    bool canRunStereoPasses (size_t numChannels) const noexcept;
    /** Whether the four-sample maps can run channel 0 on its own (a mono block). */
    bool canRunMonoPass() const noexcept;
    /** The whole stage on the first numChannels (1 or 2) channels with the filters' steady
        recursions as four-sample maps, which updateMaps has brought up to date. */
    template <size_t numChannels>
    void processWithMaps (float* const* channels, size_t numSamples) noexcept;
    /** The input gain and the pre-emphasis. */
    template <size_t numChannels>
    void emphasise (float* const* channels, size_t numSamples) noexcept;
    /** The gain before the de-emphasis, the de-emphasis, the dc blocker and the output gain. */
    template <size_t numChannels>
    void restore (float* const* channels, size_t numSamples) noexcept;
    /** Brings the four-sample maps up to date with the filters' present coefficients. */
    void updateMaps() noexcept;

    double sampleRate = 44100.0;
    int oversamplerIndex = 0;
    // Whether the oversampler ran in the last block: one taken back into use is cleared
    // first, so it does not replay what it held when it was last left.
    bool oversamplerRunning = false;
    SaturationQualitySwitch qualitySwitch;
    // The plain path's curve while the quality switches (2 channels).
    juce::AudioBuffer<float> plainPath;
    juce::OwnedArray<juce::tesk::HalfBandOversampler> oversamplers;
    juce::tesk::SaturatingMultiModeFilter preEmphasis;
    int preEmphasisRate = 44100;
    juce::tesk::SaturatingMultiModeFilter deEmphasis;
    juce::tesk::MultiModeStateVariableFilter dcBlocker;

    /** The pre-emphasis with the input gain; the de-emphasis with the gains around it and
        the dc blocker as one part of four states. */
    juce::tesk::FourSampleMap<2> emphasisMap;
    juce::tesk::FourSampleMap<4> restoreMap;
    /** Whether the filters are steady (see canRunStereoPasses) and the maps made from them:
        from then on until a preparation, stereo blocks go straight to the maps. */
    bool stereoMapsReady = false;
    /** The maps laid out for stereo blocks, remade with them. */
    juce::tesk::FourSampleMap<2>::StereoLoaded emphasisStereo;
    juce::tesk::FourSampleMap<4>::StereoLoaded restoreStereo;
};
