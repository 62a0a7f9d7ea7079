#pragma once

#include "dsp/BallisticsEnvelope.h"
#include "visualisation/AudioVisualisationComponent.h"
#include "visualisation/SpectrumTransform.h"

namespace juce::tesk
{

/** Settings of a spectrum analyser (see below). */
struct SpectrumAnalyzerSettings
{
    float minFrequency = 20.0f;
    float maxFrequency = 20000.0f;
    float minDecibels = -100.0f;
    float maxDecibels = 0.0f;
    int numPoints = 256;
    float lineThickness = 1.5f;
};

/** Spectrum display base. The analysis turns the newest audio window of each channel into a
    level spectrum in dB (see SpectrumTransform: a full-scale sine reads 0 dB, silence the
    floor of -160 dB) and keeps the last eight spectra per channel in the history rings. At
    each paint the newest spectrum is resampled onto logarithmically spaced display points
    (cubic interpolation between bins where the points are denser than the bins, the loudest
    bin of the point's band where they are sparser), each point is smoothed by its own
    attack/release envelope running at the refresh rate, and paintSpectrum draws the result.

    The transform size N is the smallest power of two not below the analysis window (the
    visualisation settings' window length), at least 16. Display points above half the
    sample rate read the last bin instead of bins past the end.

    Settings: number of points (at least 2), lowest and highest point frequency (the lowest
    at least 1 Hz, the highest above it), and a decibel range and line thickness for
    concrete displays. Defaults: 256 points from 20 Hz to 20 kHz, -100 .. 0 dB. */
class SpectrumAnalyzerComponent : public AudioVisualisationComponent
{
public:
    using SpectrumSettings = SpectrumAnalyzerSettings;

    SpectrumAnalyzerComponent (int numChannels, const SpectrumSettings& = {});
    ~SpectrumAnalyzerComponent() override;

    /** Applies new settings (message thread); the display restarts when it was running. */
    void setSpectrumSettings (const SpectrumSettings&);
    SpectrumSettings getSpectrumSettings() const;

    void resetAnalysis() override;
    void resetDisplay() override;
    void analyseAudio() override;
    void paintVisualisation (Graphics&) override;
    void allocateHistoryBuffers() override;
    void startRefreshTimer() override;

    /** Draws xPositions and levels into the currentWidth x currentHeight area. */
    virtual void paintSpectrum (Graphics&) = 0;

    /** Reads the newest spectrum of every channel and moves the display points towards it. */
    void updateSpectrum();

    int getFftSize() const noexcept                   { return fftSize; }
    int getNumPoints() const noexcept                 { return numPoints; }
    float getXPosition (int point) const noexcept     { return xPositions[point]; }
    float getLevel (int channel, int point) const noexcept { return levels[channel][point]; }
    int getHistoryRingWindow (int channel) const;

protected:
    int numPoints = 0;
    int numComputedPoints = 0;
    Array<float> xPositions;
    Array<Array<float>> levels;

private:
    static SpectrumSettings sanitised (SpectrumSettings);
    void sizePoints();
    float pointValue (int lo, int hi, double d) const noexcept;

    static constexpr float silenceDb = -300.0f;
    static constexpr float floorDb = -160.0f;
    static constexpr int spectraKept = 8;

    SpectrumSettings spectrumSettings;
    float minFrequency = 20.0f;
    float maxFrequency = 20000.0f;
    SpectrumTransform transform;
    int fftSize = 0;
    AudioBuffer<float> analysisLevels;
    AudioBuffer<float> spectrumFrame;
    AudioBuffer<float> slopes;
    OwnedArray<BallisticsEnvelope> pointEnvelopes;
    CriticalSection spectrumLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzerComponent)
};

} // namespace juce::tesk
