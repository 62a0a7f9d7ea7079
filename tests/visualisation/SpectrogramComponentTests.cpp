// The spectrogram's colour scale and the level readout it recovers from the picture.
#include "DisplayHarness.h"
#include "framework/GuiTestSupport.h"

#include "visualisation/SpectrogramComponent.h"

#include <gtest/gtest.h>

namespace spectrogram_component_tests
{

using juce::tesk::SpectrogramComponent;

namespace
{
    // Checks the spectrogram's colour scale and its level readout. ToneSpectrogram sets a 0 to 24
    // kHz range and a 1024-sample window, then starts every stage at 48 kHz in a 240 by 200
    // component. It feeds a steady tone, analysing after each block, and paints once. The tests
    // read that picture's rightmost column, or hover the pointer over it and read getReadoutDb.
    constexpr double rate = 48000.0;
    // Bin 258 of 1024: the bin that row 69 of 140 reads, the rows spaced evenly from 24 kHz to 0.
    constexpr double toneHz = 258.0 * rate / 1024.0;
    constexpr int toneRow = 69;

    struct ToneSpectrogram
    {
        ToneSpectrogram()
        {
            SpectrogramComponent::SpectrogramSettings s;
            s.minFrequency = 0.0f;
            s.maxFrequency = 24000.0f;
            display.setSpectrogramSettings (s);
            display_test::useWindow (display, 1024);
            display_test::start (display, rate, 240, 200);

            // Each block is one full 1024-sample window, so every analysis sees tone only.
            for (int round = 0; round < 4; ++round)
            {
                auto block = display_test::makeBlock (1, 1024, [] (int, int i) { return display_test::sine (toneHz, rate, i); });
                display_test::push (display, block);
                display.runAnalysis();
            }

            // The tests read this single snapshot and do not repaint it.
            image = display_test::paint (display);
        }

        void hover (juce::Point<int> p)
        {
            display.mouseMove (gui_test::mouseEvent (display, p.toFloat(), {}));
        }

        SpectrogramComponent display;
        juce::Image image;
    };
}

TEST (Spectrogram, ColoursMapBackToTheirLevelsWithinTheDecibelRange)
{
    SpectrogramComponent display;

    const struct { float level, read; } cases[] = {
        { -100.0f, -100.0f }, { -75.0f, -75.0f }, { -50.0f, -50.0f }, { -12.5f, -12.5f }, { 0.0f, 0.0f },
        { -150.0f, -100.0f }, { 20.0f, 0.0f },  // limited to the range
    };

    for (const auto& c : cases)
        EXPECT_NEAR (display.levelForColour (display.colourForLevel (c.level)), c.read, 0.3f) << c.level;
}

TEST (Spectrogram, AToneIsABrightRowAtItsFrequency)
{
    // The newest spectrum is the rightmost column.
    ToneSpectrogram t;
    const auto area = t.display.getImageArea();
    auto brightestRow = -1;
    auto brightest = -1.0f;

    for (int row = 0; row < area.getHeight(); ++row)
    {
        const auto b = t.image.getPixelAt (area.getRight() - 1, area.getY() + row).getBrightness();

        // A strict comparison keeps the topmost of equally bright rows.
        if (b > brightest)
        {
            brightest = b;
            brightestRow = row;
        }
    }

    // toneRow is only valid for an image area 140 rows high.
    ASSERT_EQ (area.getHeight(), 140);
    EXPECT_EQ (brightestRow, toneRow);
    EXPECT_GT (brightest, 0.9f);
}

TEST (Spectrogram, TheReadoutIsTheLevelUnderThePointerAndNoneOutsideTheImage)
{
    ToneSpectrogram t;
    const auto area = t.display.getImageArea();
    const auto toneY = area.getY() + toneRow;

    t.hover ({ area.getRight() - 1, toneY });
    EXPECT_GT (t.display.getReadoutDb(), -10.0f);

    t.hover ({ area.getRight() - 1, area.getBottom() - 2 });
    EXPECT_LE (t.display.getReadoutDb(), -99.0f);

    // (2, 2) lies outside the image area.
    t.hover ({ 2, 2 });
    EXPECT_EQ (t.display.getReadoutDb(), SpectrogramComponent::noReadingDb);

    t.hover ({ area.getRight() - 1, toneY });
    // A reset clears the readout even while the pointer stays over the tone.
    t.display.resetDisplay();
    EXPECT_EQ (t.display.getReadoutDb(), SpectrogramComponent::noReadingDb);
}

} // namespace spectrogram_component_tests
