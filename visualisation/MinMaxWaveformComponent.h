#pragma once

#include "visualisation/AudioVisualisationComponent.h"

namespace juce::tesk
{

/** A scrolling waveform of minimum/maximum pairs: the audio thread reduces every
    samplesPerPoint samples (fractional values carry over, so 100.5 alternates between
    points of 100 and 101 samples) to their minimum and maximum, each channel's ring keeps
    the pairs in two channels of its storage, and the paint draws each channel in its own
    horizontal strip as one shape from the maxima (left to right) and back along the minima,
    filled or outlined.

    Choices: the window is the visualisation settings' window length (samples or ms) divided
    by samplesPerPoint, at least 2 points; default 100 samples per point, filled, a light
    trace on a dark background. */
class MinMaxWaveformComponent : public AudioVisualisationComponent
{
public:
    MinMaxWaveformComponent (int numChannels, float samplesPerPointToUse = 100.0f, bool filled = true);
    ~MinMaxWaveformComponent() override;

    /** Samples per point (at least 1); takes effect at the next startAudio. */
    void setSamplesPerPoint (float samples) noexcept  { samplesPerPoint = jmax (1.0f, samples); }
    void setFilled (bool shouldFill) noexcept         { fillShapes = shouldFill; }
    void setColours (Colour backgroundToUse, Colour traceToUse)  { background = backgroundToUse; traceColour = traceToUse; }

    void allocateAudioBuffers() override;
    void allocateHistoryBuffers() override;
    void pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain) override;
    void resetAudioBuffers() override;
    void analyseAudio() override;
    void resetDisplay() override;
    void paintVisualisation (Graphics&) override;

    /** The analysed window: minima and maxima of each channel's newest points. */
    const AudioBuffer<float>& getDisplayMinima() const noexcept  { return displayMinima; }
    const AudioBuffer<float>& getDisplayMaxima() const noexcept  { return displayMaxima; }
    /** Points in the analysed window. */
    int getWindowPoints() const noexcept  { return windowPoints; }

private:
    static constexpr float noMinimum = 1.0e9f;

    int countPoints (int channel, int numSamples) const noexcept;

    float samplesPerPoint = 100.0f;
    bool fillShapes = true;
    int windowPoints = 2;
    HeapBlock<float> runningMin, runningMax, pointCountdown;
    AudioBuffer<float> displayMinima, displayMaxima;
    Colour background { 0xff111418 }, traceColour { 0xffb4d8ff };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinMaxWaveformComponent)
};

} // namespace juce::tesk
