// The vector scope's readings for the stereo cases that define them, its decimation ahead of
// the queue, and its picture.
#include "DisplayHarness.h"

#include "visualisation/VectorScopeComponent.h"

#include <gtest/gtest.h>

namespace vector_scope_component_tests
{

using juce::tesk::VectorScopeComponent;

namespace
{
    // Each test builds its own scope and feeds it through the display_test harness, so no state is
    // shared between tests. settledReadings pushes sixty 1024-sample stereo blocks and runs the
    // analysis after each one before reading correlation and balance. The decimation test only
    // pushes blocks and counts the queued pairs, without running any analysis. The trace test
    // paints after a single block and measures the bounding box of the bright pixels.
    constexpr double rate = 48000.0;

    /** Readings after the same stereo signal has been analysed often enough for the envelopes
        to settle. */
    std::pair<float, float> settledReadings (const std::function<float (int, int)>& signal)
    {
        VectorScopeComponent scope;
        display_test::useWindow (scope, 1024);
        display_test::start (scope, rate);

        for (int round = 0; round < 60; ++round)
        {
            // The sample index runs on as round * 1024 + i, so each block continues the signal
            // with no phase jump at the block edges.
            auto block = display_test::makeBlock (2, 1024, [&] (int c, int i) { return signal (c, round * 1024 + i); });
            display_test::push (scope, block);
            scope.runAnalysis();
        }

        return { scope.getCorrelation(), scope.getBalance() };
    }

    // A 440 Hz sine at amplitude 0.5, indexed by absolute sample number.
    float tone (int i) { return display_test::sine (440.0, rate, i, 0.5f); }
}

TEST (VectorScope, CorrelationAndBalanceOfTheDefiningStereoCases)
{
    // A fixed seed gives the same noise on every run, so the 0.1 tolerance of the "independent"
    // case always sees the same data.
    juce::Random random (7);
    // Left and right samples are interleaved at index 2 * i + c, which is enough for 60 rounds of
    // 1024 samples on two channels.
    std::vector<float> noise (2 * 60 * 1024);

    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;

    // A tolerance of 0 on the silence and quiet-tone cases requires both readings to be exactly
    // zero, not just small.
    const struct { const char* name; std::function<float (int, int)> signal; float correlation, balance, tolerance; } cases[] = {
        { "identical", [] (int, int i) { return tone (i); }, 1.0f, 0.0f, 0.01f },
        { "inverted", [] (int c, int i) { return c == 0 ? tone (i) : -tone (i); }, -1.0f, 0.0f, 0.01f },
        { "independent", [&] (int c, int i) { return noise[(size_t) (2 * i + c)]; }, 0.0f, 0.0f, 0.1f },
        { "left only", [] (int c, int i) { return c == 0 ? tone (i) : 0.0f; }, 0.0f, 1.0f, 0.01f },
        { "right only", [] (int c, int i) { return c == 1 ? tone (i) : 0.0f; }, 0.0f, -1.0f, 0.01f },
        { "silence", [] (int, int) { return 0.0f; }, 0.0f, 0.0f, 0.0f },
        { "below the silence threshold", [] (int, int i) { return tone (i) * 0.001f; }, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto [correlation, balance] = settledReadings (c.signal);
        EXPECT_NEAR (correlation, c.correlation, c.tolerance) << c.name;
        EXPECT_NEAR (balance, c.balance, c.tolerance) << c.name;
    }
}

TEST (VectorScope, DecimationQueuesOnePairInFourWhateverTheBlockSizes)
{
    VectorScopeComponent scope (4);
    display_test::start (scope, rate);

    auto queued = 0;

    // Most of these sizes are not multiples of 4, so queuing 1000 / 4 = 250 pairs needs the
    // one-in-four count to carry across block boundaries.
    for (int size : { 1, 3, 7, 512, 13, 464 })  // 1000 samples in all
    {
        auto block = display_test::makeBlock (2, size, [] (int, int i) { return tone (i); });
        display_test::push (scope, block);
        queued += size;
    }

    EXPECT_EQ (queued, 1000);
    EXPECT_EQ (scope.getNumQueuedPairs(), 250);
}

TEST (VectorScope, TheLowPassAheadOfTheDecimationRemovesWhatWouldFoldOver)
{
    // 1 kHz on the left, 15 kHz on the right at the same level: balanced as they are, but with
    // decimation 4 at 48 kHz the low-pass at 5988 Hz leaves the left tone almost alone.
    auto settledBalance = [] (int decimation)
    {
        VectorScopeComponent scope (decimation);
        display_test::useWindow (scope, 1024);
        display_test::start (scope, rate);

        for (int round = 0; round < 20; ++round)
        {
            auto block = display_test::makeBlock (2, 1024, [&] (int c, int i)
            {
                return display_test::sine (c == 0 ? 1000.0 : 15000.0, rate, round * 1024 + i, 0.5f);
            });
            display_test::push (scope, block);
            scope.runAnalysis();
        }

        return scope.getBalance();
    };

    // With decimation 1 both tones pass at equal level, so the balance stays near zero.
    EXPECT_NEAR (settledBalance (1), 0.0f, 0.25f);
    // With decimation 4 the 15 kHz right tone is filtered out, so the balance moves towards the
    // left, the side that gives +1 in the "left only" case.
    EXPECT_GT (settledBalance (4), 0.5f);
}

TEST (VectorScope, AMonoSignalDrawsAVerticalTraceAndAnInvertedOneAHorizontalTrace)
{
    auto traceExtent = [] (bool inverted)
    {
        VectorScopeComponent scope;
        // Zero persistence, and guides and text in the background colour, mean that only this
        // block's trace can push a pixel's green above 0x80.
        scope.setPersistence (0.0f);
        VectorScopeComponent::ScopeColours colours;
        colours.guides = colours.background;
        colours.text = colours.background;
        scope.setColours (colours);
        display_test::start (scope, rate, 240, 270);

        auto block = display_test::makeBlock (2, 1024, [inverted] (int c, int i) { return (c == 1 && inverted) ? -tone (i) : tone (i); });
        display_test::push (scope, block);
        scope.runAnalysis();

        const auto image = display_test::paint (scope);
        juce::Rectangle<int> extent;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getGreen() > 0x80)
                    extent = extent.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : extent.getUnion ({ x, y, 1, 1 });

        return extent;
    };

    const auto mono = traceExtent (false);
    const auto inverted = traceExtent (true);

    // An identical left and right plot as a vertical line, and an inverted right channel plots as
    // a horizontal one. The 3-pixel limit leaves room for the line's thickness.
    EXPECT_GT (mono.getHeight(), 100);
    EXPECT_LE (mono.getWidth(), 3);
    EXPECT_GT (inverted.getWidth(), 100);
    EXPECT_LE (inverted.getHeight(), 3);
}

} // namespace vector_scope_component_tests
