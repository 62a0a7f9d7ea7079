// Hover help without bubbles: which component counts as hovered, the two delays, what is
// published, and the clean-up when hidden. (Bubbles need a display: tests/framework/gui.)
#include "GuiTestSupport.h"

#include "framework/InteractiveHelpComponent.h"

#include <gtest/gtest.h>

namespace interactive_help_component_tests
{

using juce::tesk::InteractiveHelpComponent;

namespace
{
    // Counts change broadcasts from the help component, so a test can check that publishing sends
    // exactly one notice.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    // Lays out a 300 by 100 parent with three registered items (first, second, combo) side by side
    // along the top and an unregistered stranger below them. The constructor flag turns bubble
    // mode on, which the tests expect to choose the shorter show delay.
    struct HelpFixture : ::testing::Test
    {
        explicit HelpFixture (bool bubbles = false) : help (bubbles)
        {
            parent.setSize (300, 100);
            parent.setVisible (true);
            for (auto* c : { &first, &second, &stranger })
                parent.addAndMakeVisible (c);

            first.setBounds (0, 0, 100, 50);
            second.setBounds (100, 0, 100, 50);
            combo.setBounds (200, 0, 100, 50);
            stranger.setBounds (0, 50, 100, 50);
            parent.addAndMakeVisible (combo);
            parent.addAndMakeVisible (help);

            // Help ids 0, 1 and 2 carry the texts and the next lines tie one component to each;
            // stranger gets no id, so hovering it counts as hovering no item.
            help.setHelpText (0, "First");
            help.setHelpText (1, "Second");
            help.setHelpText (2, "Combo");
            help.addHelpItem (&first, 0);
            help.addHelpItem (&second, 1);
            help.addHelpItem (&combo, 2);
            help.addChangeListener (&counter);
        }

        // Sends a synthetic move at (5, 5) in c's own coordinates straight to the help component,
        // so no real mouse or desktop routing is involved.
        void moveOver (juce::Component& c) { help.mouseMove (gui_test::mouseEvent (c, { 5.0f, 5.0f }, {})); }
        // Runs the show timer's callback at once, so tests need not wait out publishDelayMs or
        // bubbleDelayMs.
        void fireShowTimer() { help.timerCallback (InteractiveHelpComponent::showTimerId); }

        juce::Component parent, first, second, stranger;
        juce::ComboBox combo;
        InteractiveHelpComponent help;
        ChangeCounter counter;
    };

    struct BubbleDelayFixture : HelpFixture
    {
        BubbleDelayFixture() : HelpFixture (true) {}
    };
}

TEST_F (HelpFixture, PublishingWaitsForTheLongDelayAndThenPublishesTheText)
{
    moveOver (first);
    EXPECT_EQ (help.getHoveredHelpId(), 0);
    // Hovering only starts the show timer with the long delay; the shown id stays -1 until that
    // timer fires.
    EXPECT_EQ (help.getTimerInterval (InteractiveHelpComponent::showTimerId), InteractiveHelpComponent::publishDelayMs);
    EXPECT_EQ (help.getShownHelpId(), -1);

    fireShowTimer();
    EXPECT_EQ (help.getCurrentHelpText(), "First");
    EXPECT_EQ (help.getShownHelpId(), 0);
    EXPECT_FALSE (help.isTimerRunning (InteractiveHelpComponent::showTimerId));
    // Without bubbles the text is published but the bubble is never made visible.
    EXPECT_FALSE (help.getBubble().isVisible());

    // ChangeBroadcaster delivers its notice asynchronously, so the message loop is pumped for up
    // to 500 ms until the counter moves; the count must then be exactly 1.
    gui_test::pumpUntil ([this] { return counter.changes > 0; }, 500);
    EXPECT_EQ (counter.changes, 1);
}

TEST_F (BubbleDelayFixture, WithBubblesTheDelayIsShort)
{
    moveOver (second);
    EXPECT_EQ (help.getHoveredHelpId(), 1);
    EXPECT_EQ (help.getTimerInterval (InteractiveHelpComponent::showTimerId), InteractiveHelpComponent::bubbleDelayMs);
}

TEST_F (HelpFixture, TheInnerPartsOfAComboBoxCountAsTheComboBox)
{
    // The combo box builds its own child components; the test hovers the first of them instead of
    // the box.
    ASSERT_GT (combo.getNumChildComponents(), 0);
    moveOver (*combo.getChildComponent (0));
    EXPECT_EQ (help.getHoveredHelpId(), 2);
}

TEST_F (HelpFixture, LeavingTheItemsClearsTheHelpAtOnce)
{
    moveOver (first);
    fireShowTimer();
    ASSERT_EQ (help.getShownHelpId(), 0);

    // Each case pairs a way of leaving with the show-timer interval expected afterwards. The exit
    // point (50, 75) relative to first falls inside stranger's bounds (0..100, 50..100), so it
    // lies in no item.
    const struct { const char* name; std::function<void()> leave; int delay; } cases[] = {
        { "onto an unregistered component", [this] { moveOver (stranger); }, InteractiveHelpComponent::bubbleDelayMs },
        { "out of every item", [this] { help.mouseExit (gui_test::mouseEvent (first, { 50.0f, 75.0f }, {})); },
          InteractiveHelpComponent::publishDelayMs },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a published item, so the clearing is checked against something
        // that was shown.
        moveOver (first);
        fireShowTimer();
        c.leave();

        EXPECT_EQ (help.getHoveredHelpId(), -1) << c.name;
        EXPECT_EQ (help.getShownHelpId(), -1) << c.name;
        EXPECT_TRUE (help.getCurrentHelpText().isEmpty()) << c.name;
        EXPECT_EQ (help.getTimerInterval (InteractiveHelpComponent::showTimerId), c.delay) << c.name;
    }

    // Leaving one item for a point inside another changes nothing.
    moveOver (first);
    // Relative to first, (150, 10) lands at parent (150, 10), inside second's bounds (100..200,
    // 0..50). Exiting onto another item leaves the hovered id at 0.
    help.mouseExit (gui_test::mouseEvent (first, { 150.0f, 10.0f }, {}));
    EXPECT_EQ (help.getHoveredHelpId(), 0);
}

TEST_F (HelpFixture, DisabledHelpIgnoresTheMouse)
{
    // Once help is disabled, a move over a registered item leaves nothing hovered.
    help.setHelpEnabled (false);
    moveOver (first);
    EXPECT_EQ (help.getHoveredHelpId(), -1);
}

TEST_F (HelpFixture, HidingTheHelpOrItsParentWithdrawsWhatWasShown)
{
    // The same withdrawal is checked twice: once with the help component itself hidden and once
    // with its parent hidden.
    for (auto* hidden : { static_cast<juce::Component*> (&help), &parent })
    {
        hidden->setVisible (true);
        moveOver (first);
        fireShowTimer();
        ASSERT_EQ (help.getShownHelpId(), 0);

        hidden->setVisible (false);
        // Visibility is checked by a separate timer, whose callback is run directly here so the
        // withdrawal happens at once.
        help.timerCallback (InteractiveHelpComponent::visibilityTimerId);
        EXPECT_EQ (help.getShownHelpId(), -1);
        EXPECT_TRUE (help.getCurrentHelpText().isEmpty());
        hidden->setVisible (true);
    }

    // Visible again: the shown identifier follows the hovered one.
    moveOver (second);
    // A visibility tick alone, without the show timer, makes the shown id follow the hovered one.
    help.timerCallback (InteractiveHelpComponent::visibilityTimerId);
    EXPECT_EQ (help.getShownHelpId(), 1);
}

} // namespace interactive_help_component_tests
