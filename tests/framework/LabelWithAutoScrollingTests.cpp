// The scrolling label's four states, its faster scroll while held, and a text that fits.
#include "framework/LabelWithAutoScrolling.h"

#include <gtest/gtest.h>

namespace label_with_auto_scrolling_tests
{

using juce::tesk::LabelWithAutoScrolling;

namespace
{
    /** A label 100 pixels wide whose text is 40 pixels too long, resting 1 s and moving a pixel
        every 10 ms; the clock is driven by hand from t = 0. */
    struct ScrollFixture : ::testing::Test
    {
        ScrollFixture()
        {
            label.setSize (100, 20);
            label.setTimings (1.0, 0.01);

            juce::String text ("W");
            while (label.getTextWidth() < 140)
                label.setText (text += "W");

            overhang = label.getTextWidth() - 100;

            // One whole round trip brings the label's clock to the fixture's.
            for (auto step : { 1000, 100000, 1000, 100000 })
                at (step);
        }

        void at (juce::int64 ms, bool held = false) { label.advance (now += ms, held); }

        LabelWithAutoScrolling label;
        juce::int64 now = juce::Time::currentTimeMillis();
        int overhang = 0;
    };
}

TEST_F (ScrollFixture, RestsScrollsToTheEndRestsAndScrollsHome)
{
    ASSERT_EQ (label.getScrollState(), LabelWithAutoScrolling::restingAtHome);

    // Offsets are from home, or from the end (-overhang) where fromEnd is set.
    const struct { juce::int64 step; int state; bool fromEnd; double offset; } steps[] = {
        { 999, LabelWithAutoScrolling::restingAtHome, false, 0.0 },
        { 1, LabelWithAutoScrolling::scrollingToEnd, false, 0.0 },  // 1 s of rest is over
        { 100, LabelWithAutoScrolling::scrollingToEnd, false, -10.0 },
        { 100, LabelWithAutoScrolling::scrollingToEnd, false, -20.0 },
        { 10000, LabelWithAutoScrolling::restingAtEnd, true, 0.0 },  // stops at the end
        { 999, LabelWithAutoScrolling::restingAtEnd, true, 0.0 },
        { 1, LabelWithAutoScrolling::scrollingHome, true, 0.0 },
        { 50, LabelWithAutoScrolling::scrollingHome, true, 5.0 },
        { 10000, LabelWithAutoScrolling::restingAtHome, false, 0.0 },  // stops at home
    };

    for (const auto& s : steps)
    {
        at (s.step);
        EXPECT_EQ (label.getScrollState(), s.state) << "after " << s.step;
        EXPECT_NEAR (label.getScrollOffset(), (s.fromEnd ? -(double) overhang : 0.0) + s.offset, 1.0e-9) << "after " << s.step;
        EXPECT_EQ (label.getLabel().getX(), juce::roundToInt (label.getScrollOffset()));
    }
}

TEST_F (ScrollFixture, HoldingTheMouseMakesTheRestsTenTimesShorterAndTheScrollTenTimesFaster)
{
    at (100, true);
    EXPECT_EQ (label.getScrollState(), LabelWithAutoScrolling::scrollingToEnd);

    at (10, true);
    EXPECT_NEAR (label.getScrollOffset(), -10.0, 1.0e-9);

    at (10, false);
    EXPECT_NEAR (label.getScrollOffset(), -11.0, 1.0e-9);
}

TEST (LabelWithAutoScrolling, ATextThatFitsGoesStraightToRestingAtHome)
{
    LabelWithAutoScrolling label;
    label.setSize (200, 20);
    label.setTimings (1.0, 0.01);
    label.setText ("Short");
    ASSERT_LT (label.getTextWidth(), 200);

    juce::int64 now = juce::Time::currentTimeMillis() + 2000;
    label.advance (now, false);
    ASSERT_EQ (label.getScrollState(), LabelWithAutoScrolling::scrollingToEnd);

    label.advance (now + 500, false);
    EXPECT_EQ (label.getScrollState(), LabelWithAutoScrolling::restingAtEnd);
    EXPECT_EQ (label.getScrollOffset(), 0.0);
    EXPECT_EQ (label.getLabel().getWidth(), label.getTextWidth() + 10);
}

} // namespace label_with_auto_scrolling_tests
