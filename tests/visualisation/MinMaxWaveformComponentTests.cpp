// The waveform display's reduction of samples to minimum/maximum points and its picture.
#include "DisplayHarness.h"

#include "visualisation/MinMaxWaveformComponent.h"

#include <gtest/gtest.h>

namespace min_max_waveform_component_tests
{

using juce::tesk::MinMaxWaveformComponent;

namespace
{
    struct WaveformProbe : MinMaxWaveformComponent
    {
        using MinMaxWaveformComponent::MinMaxWaveformComponent;
        int pointsWritten() const { return audioRings.front()->writePos.load(); }
    };
}

TEST (MinMaxWaveform, FractionalSamplesPerPointAlternateBetweenTheNeighbouringCounts)
{
    WaveformProbe display (1, 100.5f);
    display_test::useWindow (display, 100000);
    display_test::start (display);

    // One sample at a time: note after which samples a point is written.
    std::vector<int> writtenAfter;
    auto one = display_test::makeBlock (1, 1, [] (int, int) { return 0.0f; });

    for (int i = 1; i <= 1000; ++i)
    {
        const auto before = display.pointsWritten();
        display_test::push (display, one);

        if (display.pointsWritten() != before)
            writtenAfter.push_back (i);
    }

    ASSERT_GE (writtenAfter.size(), 6u);
    EXPECT_EQ (writtenAfter[0], 1);

    // The first point holds one sample; then 101, 100, 101, ... samples.
    for (size_t k = 1; k < writtenAfter.size(); ++k)
        EXPECT_EQ (writtenAfter[k] - writtenAfter[k - 1], k % 2 == 1 ? 101 : 100) << k;
}

TEST (MinMaxWaveform, EachPointHoldsTheExtremesOfItsSamplesAcrossShortBlocks)
{
    WaveformProbe display (1, 10.0f);
    display_test::useWindow (display, 20);  // two points
    display_test::start (display);

    // The first sample is a point of its own; then blocks of 3 build the next points.
    const float samples[] = { 0.0f, 0.1f, -0.5f, 0.2f, 0.9f, 0.0f, 0.0f, -0.1f, 0.3f, 0.0f, 0.0f,
                              0.4f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.2f, 0.0f, 0.0f, 0.7f };
    auto written = 0;

    for (int start = 0; start < 22; start += 3)
    {
        const auto n = juce::jmin (3, 22 - start);
        auto block = display_test::makeBlock (1, n, [&] (int, int i) { return samples[start + i]; });
        const auto before = display.pointsWritten();
        display_test::push (display, block);
        written += display.pointsWritten() - before;
    }

    EXPECT_EQ (written, 3);  // after samples 1, 11 and 21
    display.runAnalysis();

    // The newest two points: samples 2 .. 11 and 12 .. 21.
    EXPECT_FLOAT_EQ (display.getDisplayMinima().getSample (0, 0), -0.5f);
    EXPECT_FLOAT_EQ (display.getDisplayMaxima().getSample (0, 0), 0.9f);
    EXPECT_FLOAT_EQ (display.getDisplayMinima().getSample (0, 1), -0.2f);
    EXPECT_FLOAT_EQ (display.getDisplayMaxima().getSample (0, 1), 0.4f);
}

TEST (MinMaxWaveform, EachChannelFillsItsOwnStripAroundItsCentreLine)
{
    // Points of two periods of the tone each.
    MinMaxWaveformComponent display (2, 256.0f);
    display.setColours (juce::Colours::black, juce::Colours::white);
    display_test::useWindow (display, 64 * 256);
    display_test::start (display, 48000.0, 256, 200);

    // Left: full scale; right: a quarter.
    auto block = display_test::makeBlock (2, 64 * 256, [] (int c, int i) { return display_test::sine (375.0, 48000.0, i, c == 0 ? 1.0f : 0.25f); });
    display_test::push (display, block);
    display.runAnalysis();
    const auto image = display_test::paint (display);

    auto litRows = [&] (int top, int bottom)
    {
        auto rows = 0;

        for (int y = top; y < bottom; ++y)
            if (image.getPixelAt (128, y).getBrightness() > 0.5f)
                ++rows;

        return rows;
    };

    EXPECT_NEAR (litRows (0, 100), 100, 3);
    EXPECT_NEAR (litRows (100, 200), 25, 3);
}

} // namespace min_max_waveform_component_tests
