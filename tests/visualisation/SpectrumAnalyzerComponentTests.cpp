// The spectrum analyser's transform sizes, its level scale, the two ways display points read
// the bins, its reset and its frequency range beyond half the sample rate.
#include "DisplayHarness.h"

#include "visualisation/SpectrumLineComponent.h"

#include <gtest/gtest.h>

namespace spectrum_analyzer_component_tests
{

using juce::tesk::SpectrumAnalyzerComponent;
using juce::tesk::SpectrumLineComponent;
using juce::tesk::SpectrumTransform;

namespace
{
    // Sample rate shared by the helpers and by all tests but the size test; bin k of an n-point
    // transform lies at k * rate / n Hz.
    constexpr double rate = 48000.0;

    // Turns bin positions into the frequency range of the settings: for n = 1024, bins 64 and 128
    // give 3000 Hz and 6000 Hz.
    SpectrumAnalyzerComponent::SpectrumSettings pointsBetween (double lowBin, double highBin, int points, int n)
    {
        SpectrumAnalyzerComponent::SpectrumSettings s;
        s.minFrequency = (float) (lowBin * rate / n);
        s.maxFrequency = (float) (highBin * rate / n);
        s.numPoints = points;
        return s;
    }

    /** A display analysing one window of a signal, its points updated once. */
    struct Analysed
    {
        // Sets the window before starting, then pushes one block of exactly one window, analyses
        // it and updates the points once, so every test reads the points of a single spectrum.
        Analysed (const SpectrumAnalyzerComponent::SpectrumSettings& s, int window, const std::function<float (int, int)>& signal)
            : display (1, s)
        {
            display_test::useWindow (display, window);
            display_test::start (display, rate);
            auto block = display_test::makeBlock (1, window, signal);
            display_test::push (display, block);
            display.runAnalysis();
            display.updateSpectrum();
        }

        SpectrumLineComponent display;
    };
}

TEST (SpectrumAnalyzer, TransformSizeIsTheNextPowerOfTwoOfTheWindowAndTheHistoryKeepsEightSpectra)
{
    // The transform size is the smallest power of two not below the window, the history window
    // holds fftSize / 2 + 1 bins, and the capacity is eight of those: 2205 gives 4096, 2049 and 8
    // x 2049 = 16392, while 1024 stays 1024.
    const struct { int window, fftSize, historyWindow, historyCapacity; } cases[] = {
        { 2205, 4096, 2049, 16392 },  // 50 ms at 44.1 kHz
        { 1024, 1024, 513, 4104 },
        { 1025, 2048, 1025, 8200 },
    };

    for (const auto& c : cases)
    {
        // Built with 2 so that history ring index 1 can be queried.
        SpectrumLineComponent display (2);
        display_test::useWindow (display, c.window);
        display_test::start (display, 44100.0);

        EXPECT_EQ (display.getFftSize(), c.fftSize) << c.window;
        EXPECT_EQ (display.getHistoryRingWindow (1), c.historyWindow) << c.window;
        EXPECT_EQ (display.getHistoryRingCapacity (1), c.historyCapacity) << c.window;
    }
}

TEST (SpectrumAnalyzer, FullScaleSineAtABinCentreReadsZeroDecibelsAndSilenceTheFloor)
{
    // Bin 64 of 1024 at 48 kHz is 3000 Hz, a bin centre, so the tone's energy falls on bin 64 and
    // its two neighbours only.
    constexpr int n = 1024, bin = 64;
    SpectrumTransform transform;
    transform.prepare (n);
    std::vector<float> levels ((size_t) transform.getNumBins());

    for (int i = 0; i < n; ++i)
        transform.getInput()[i] = display_test::sine (bin * rate / n, rate, i);

    transform.computeLevels (n, levels.data(), -160.0f);
    // The level scale makes a full-scale sine at a bin centre read 0 dB even though the window
    // lowers its raw magnitude.
    EXPECT_NEAR (levels[bin], 0.0f, 0.01f);
    EXPECT_NEAR (levels[bin + 1], -6.02f, 0.05f);  // the Hann window's neighbouring bin

    // With all-zero input every bin reads exactly the floor passed in, not a value below it.
    transform.clearInput();
    transform.computeLevels (n, levels.data(), -160.0f);

    for (auto level : levels)
        EXPECT_EQ (level, -160.0f);
}

TEST (SpectrumAnalyzer, SparsePointsReportTheLoudestBinOfTheirBand)
{
    constexpr int n = 1024;
    // Two points an octave apart: each covers bins from 0.71 to 1.41 times its own.
    Analysed a (pointsBetween (64, 128, 2, n), n, [] (int, int i) { return display_test::sine (70.0 * rate / n, rate, i); });

    EXPECT_NEAR (a.display.getLevel (0, 0), 0.0f, 0.01f);  // bin 70 lies in the first band
    // The second point's band, about bins 91 to 181, holds no tone, so it reads far below the
    // first.
    EXPECT_LT (a.display.getLevel (0, 1), -100.0f);
}

TEST (SpectrumAnalyzer, DensePointsPassThroughTheBinLevels)
{
    constexpr int n = 1024;
    // 66.3 bins lies between bin centres, at half amplitude, so neighbouring bins differ and a
    // wrong reading shows.
    auto signal = [] (int, int i) { return display_test::sine (66.3 * rate / n, rate, i, 0.5f); };
    // 41 points over the 8 bins from 64 to 72 outnumber the bins; the first and last points fall
    // exactly on bins 64 and 72.
    Analysed a (pointsBetween (64, 72, 41, n), n, signal);

    // Computes the same window of the same signal on its own, as the expected bin levels.
    SpectrumTransform reference;
    reference.prepare (n);
    std::vector<float> bins ((size_t) reference.getNumBins());

    for (int i = 0; i < n; ++i)
        reference.getInput()[i] = signal (0, i);

    reference.computeLevels (n, bins.data(), -160.0f);

    EXPECT_NEAR (a.display.getLevel (0, 0), bins[64], 0.01f);
    EXPECT_NEAR (a.display.getLevel (0, 40), bins[72], 0.05f);

    for (int j = 0; j < 41; ++j)
    {
        EXPECT_TRUE (std::isfinite (a.display.getLevel (0, j))) << j;
        // Display points are spaced evenly from 0 to 1: point j sits at j / (41 - 1).
        EXPECT_FLOAT_EQ (a.display.getXPosition (j), (float) j / 40.0f);
    }
}

TEST (SpectrumAnalyzer, SilenceReadsTheFloorAndAResetReadsMinus300UntilTheNextUpdate)
{
    // Bins 2 to 400 of 1024 span 93.75 Hz to 18750 Hz.
    Analysed a (pointsBetween (2, 400, 64, 1024), 1024, [] (int, int) { return 0.0f; });

    for (int j = 0; j < 64; ++j)
        EXPECT_FLOAT_EQ (a.display.getLevel (0, j), -160.0f) << j;

    // A reset sets every point to -300, below the -160 that silence gives, until updateSpectrum
    // runs again.
    a.display.resetDisplay();

    for (int j = 0; j < 64; ++j)
        EXPECT_EQ (a.display.getLevel (0, j), -300.0f) << j;
}

TEST (SpectrumAnalyzer, PointsAtOrAboveHalfTheSampleRateReadTheLastBinAndStayFinite)
{
    constexpr int n = 512;
    // From 1 kHz to 60 kHz at 48 kHz: the upper points lie past the spectrum's end.
    SpectrumAnalyzerComponent::SpectrumSettings s;
    s.minFrequency = 1000.0f;
    s.maxFrequency = 60000.0f;
    s.numPoints = 200;
    // With 512 samples at 48 kHz the bins are 93.75 Hz apart, so 23900 Hz lies near bin 254.9,
    // close to the last bin, 256.
    Analysed a (s, n, [] (int, int i) { return display_test::sine (23900.0, rate, i); });

    for (int j = 0; j < 200; ++j)
        EXPECT_TRUE (std::isfinite (a.display.getLevel (0, j))) << j;

    EXPECT_GT (a.display.getLevel (0, 199), -60.0f);  // the tone near Nyquist shows in the last bin
}

TEST (SpectrumAnalyzer, SettingsKeepAtLeastTwoPointsAndAPositiveRange)
{
    SpectrumAnalyzerComponent::SpectrumSettings s;
    // One point and an empty range at 0 Hz, settings no display could draw.
    s.numPoints = 1;
    s.minFrequency = 0.0f;
    s.maxFrequency = 0.0f;
    SpectrumLineComponent display (1, s);

    const auto kept = display.getSpectrumSettings();
    EXPECT_EQ (kept.numPoints, 2);
    EXPECT_GT (kept.minFrequency, 0.0f);
    EXPECT_GT (kept.maxFrequency, kept.minFrequency);
}

TEST (SpectrumAnalyzer, LinesAreDrawnInsideTheComponentAndAnEmptyColourListDrawsOnlyTheBackground)
{
    Analysed a (pointsBetween (2, 400, 128, 1024), 1024, [] (int, int i) { return display_test::sine (3000.0, rate, i); });
    const auto background = juce::Colour (0xff000000);

    a.display.setColours (background, { juce::Colours::white });
    const auto drawn = display_test::paint (a.display);
    // More than 100 pixels that differ from the background show that the white line was drawn.
    EXPECT_GT (display_test::pixelsOtherThan (drawn, background, drawn.getBounds()), 100);

    // With no line colours only the background is painted, so no pixel differs from it.
    a.display.setColours (background, {});
    const auto empty = display_test::paint (a.display);
    EXPECT_EQ (display_test::pixelsOtherThan (empty, background, empty.getBounds()), 0);
}

} // namespace spectrum_analyzer_component_tests
