#pragma once

#include "visualisation/AudioVisualisationComponent.h"
#include "visualisation/SpectrumTransform.h"

namespace juce::tesk
{

/** Settings of a spectrogram (see below). */
struct SpectrogramDisplaySettings
{
    float minFrequency = 0.0f, maxFrequency = 20000.0f;
    float minDecibels = -100.0f, maxDecibels = 0.0f;
    int numSpectra = 128;
    bool banded = false;
    bool readoutOn = true;
};

/** A spectrogram: each analysis adds the level spectrum of the newest window (channels mixed
    by the audio stage's ring of channel 0; levels 20 log10 of the magnitude, floor -100 dB)
    to a list of the most recent spectra, and the paint shows them as an image, oldest at the
    left, lowest frequency at the bottom, each level's colour taken from a gradient over the
    decibel range. In banded mode a row shows the loudest bin within it instead of the bin at
    its frequency. While the readout is on, the level under the pointer is recovered from the
    pixel's colour (the closest of 1001 gradient positions); -300 dB outside the image.

    Choices: 1 channel; 128 spectra; rows evenly spaced from 0 Hz to 20 kHz; -100 .. 0 dB;
    a gradient from black through violet, red and yellow to white; the image sits 20 pixels
    from the left, top and right, and 40 from the bottom, where the frequency range is
    written. */
class SpectrogramComponent : public AudioVisualisationComponent
{
public:
    using SpectrogramSettings = SpectrogramDisplaySettings;

    static constexpr float noReadingDb = -300.0f;

    explicit SpectrogramComponent (const SpectrogramSettings& = {});
    ~SpectrogramComponent() override;

    void setSpectrogramSettings (const SpectrogramSettings&);
    SpectrogramSettings getSpectrogramSettings() const;

    void allocateHistoryBuffers() override;
    void resetAnalysis() override;
    void analyseAudio() override;
    void resetDisplay() override;
    void paintVisualisation (Graphics&) override;

    void mouseMove (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;

    /** The level under the pointer, -300 dB when none. */
    float getReadoutDb() const noexcept  { return readoutDb.load(); }
    /** The image area within the component. */
    Rectangle<int> getImageArea() const noexcept;
    /** The level a colour of the gradient stands for. */
    float levelForColour (Colour) const;
    Colour colourForLevel (float db) const;

    /** The level a row of a spectrum shows (rows count from the top). */
    float rowLevel (const float* spectrum, int row, int rows) const noexcept;

private:
    void redrawImage();

    SpectrogramSettings spectrogramSettings;
    SpectrumTransform transform;
    AudioBuffer<float> spectra;
    int newestSpectrum = -1;
    int spectraStored = 0;
    Image image;
    CriticalSection imageLock;
    ColourGradient gradient;
    std::atomic<float> readoutDb { noReadingDb };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrogramComponent)
};

} // namespace juce::tesk
