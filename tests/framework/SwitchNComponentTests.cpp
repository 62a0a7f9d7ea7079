// The switch's pointer geometry, its three click rules and the asynchronous notification.
#include "GuiTestSupport.h"

#include "framework/SwitchNComponent.h"

#include <gtest/gtest.h>

namespace switch_n_component_tests
{

using juce::tesk::SwitchNComponent;

namespace
{
    // Counts change notifications, so tests can tell how many asynchronous calls arrived after the
    // messages were pumped.
    struct CountingListener : SwitchNComponent::Listener
    {
        void switchNComponentChanged (SwitchNComponent*) override { ++calls; }
        int calls = 0;
    };

    struct SwitchFixture : ::testing::Test
    {
        // Positions are named P0, P1 and so on, and the width is fixed at 100. With 4 positions
        // and a height of 81, the tests expect rows of 81 / 4 = 20 pixels.
        void make (int positions, int height)
        {
            juce::StringArray names;

            for (int i = 0; i < positions; ++i)
                names.add ("P" + juce::String (i));

            sw.setPositionNames (names);
            sw.setSize (100, height);
            sw.addListener (&listener);
        }

        // Clicks always land at x 1, inside the cell column, so only y decides the position.
        void click (float y) { sw.mouseDown (gui_test::mouseEvent (sw, { 1.0f, y })); }
        void hover (float x, float y) { sw.mouseMove (gui_test::mouseEvent (sw, { x, y }, {})); }

        SwitchNComponent sw;
        CountingListener listener;
    };
}

TEST_F (SwitchFixture, PointerHeightsMapToPositionsWithTheLastRowAtTheFarEnd)
{
    make (4, 81);

    // Rows are 20 high: y 19 is still row 0 and y 20 is row 1. y 80 lies in the leftover pixel yet
    // counts as row 3, and y -5 and 200 clamp to 0 and 3.
    const struct { float y; int position; } cases[] = { { 0, 0 }, { 19, 0 }, { 20, 1 }, { 40, 2 }, { 80, 3 }, { 200, 3 }, { -5, 0 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (sw.getPositionAt (c.y), c.position) << "y " << c.y;
        hover (5.0f, c.y);
        EXPECT_EQ (sw.getHoveredPosition(), c.position) << "y " << c.y;
    }
}

TEST_F (SwitchFixture, HoverOutsideTheCellColumnOrLeavingClearsIt)
{
    make (4, 81);

    // The cell column is as wide as a row is high, so x 20 is its last column and x 21 lies
    // outside it.
    hover (20.0f, 30.0f); // 81 / 4 = 20: still on the cell column
    EXPECT_EQ (sw.getHoveredPosition(), 1);
    hover (21.0f, 30.0f);
    EXPECT_EQ (sw.getHoveredPosition(), -1);

    hover (5.0f, 30.0f);
    // Leaving clears the hover even though the last move was over a cell.
    sw.mouseExit (gui_test::mouseEvent (sw, { 200.0f, 30.0f }, {}));
    EXPECT_EQ (sw.getHoveredPosition(), -1);
}

TEST_F (SwitchFixture, GapsAreBandsBetweenPositionsAndAClickThereAdvances)
{
    make (3, 51);
    sw.setGapsBetweenPositions (true);

    // Five bands of floor(5 y / 50): positions on the even ones, gaps on the odd ones.
    const struct { float y; int position; } cases[] = { { 0, 0 }, { 9, 0 }, { 10, -1 }, { 12, -1 }, { 20, 1 }, { 30, -1 }, { 40, 2 }, { 50, 2 } };

    for (const auto& c : cases)
        EXPECT_EQ (sw.getPositionAt (c.y), c.position) << "y " << c.y;

    sw.setCurrentPosition (2, juce::dontSendNotification);
    // From position 2, a click in the first gap leaves the switch at position 0.
    click (12.0f);
    EXPECT_EQ (sw.getCurrentPosition(), 0);

    click (45.0f);
    EXPECT_EQ (sw.getCurrentPosition(), 2);

    gui_test::pumpMessages (20);
    EXPECT_EQ (listener.calls, 1) << "two changes before the message loop runs give one call";

    click (45.0f); // already there: nothing happens
    gui_test::pumpMessages (20);
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (SwitchFixture, ClickSelectsThePositionUnderThePointerOnlyWhenItChanges)
{
    make (4, 81);

    click (50.0f);
    EXPECT_EQ (sw.getCurrentPosition(), 2);
    gui_test::pumpMessages (20);
    EXPECT_EQ (listener.calls, 1);

    click (45.0f);
    gui_test::pumpMessages (20);
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (SwitchFixture, ClickCyclingWithOnePositionReselectsAndNotifiesAgain)
{
    // With one position and cycling on, each click selects position 0 again, yet each one still
    // counts as a change and notifies.
    make (1, 40);
    sw.setClickCycles (true);

    click (10.0f);
    gui_test::pumpMessages (20);
    click (30.0f);
    gui_test::pumpMessages (20);

    EXPECT_EQ (sw.getCurrentPosition(), 0);
    EXPECT_EQ (listener.calls, 2);
}

TEST_F (SwitchFixture, InactiveSwitchIgnoresClicksHoversAndSetting)
{
    make (4, 81);
    // Once the switch is inactive, even a synchronous set is refused, so the position stays 0 and
    // no call is made.
    sw.setActive (false);

    click (80.0f);
    hover (5.0f, 80.0f);
    sw.setCurrentPosition (3, juce::sendNotificationSync);
    gui_test::pumpMessages (20);

    EXPECT_EQ (sw.getCurrentPosition(), 0);
    EXPECT_EQ (sw.getHoveredPosition(), -1);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (SwitchFixture, PositionNamesOutsideTheRangeAreEmpty)
{
    make (2, 40);

    // Names come from the list given in make; indices past either end give an empty name.
    EXPECT_EQ (sw.getPositionName (1), "P1");
    EXPECT_EQ (sw.getPositionName (2), "");
    EXPECT_EQ (sw.getPositionName (-1), "");
}

} // namespace switch_n_component_tests
