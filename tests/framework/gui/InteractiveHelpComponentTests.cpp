// Hover help with bubbles on a real desktop: the bubble appears over the hovered item and
// moves to the next item after the short delay.
#include "GuiTestSupport.h"

#include "framework/InteractiveHelpComponent.h"

#include <gtest/gtest.h>

namespace interactive_help_component_tests
{

using juce::tesk::InteractiveHelpComponent;

TEST (InteractiveHelpBubble, HoveringFromOneItemToAnotherMovesTheBubbleAfterTheShortDelay)
{
    juce::Component window, first, second;
    InteractiveHelpComponent help (true);

    window.setBounds (100, 100, 400, 300);
    first.setBounds (20, 20, 100, 40);
    second.setBounds (250, 200, 100, 40);

    for (auto* c : { &first, &second, static_cast<juce::Component*> (&help) })
        window.addAndMakeVisible (c);

    help.setHelpText (0, "The first control");
    help.setHelpText (1, "The second control");
    help.addHelpItem (&first, 0);
    help.addHelpItem (&second, 1);

    window.addToDesktop (0);
    window.setVisible (true);

    help.mouseMove (gui_test::mouseEvent (first, { 10.0f, 10.0f }, {}));
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return help.getBubble().isVisible(); }, 3000));
    EXPECT_EQ (help.getCurrentHelpText(), "The first control");
    EXPECT_EQ (help.getShownHelpId(), 0);
    EXPECT_TRUE (help.getBubble().isOnDesktop());

    const auto firstBounds = help.getBubble().getScreenBounds();
    EXPECT_LT (firstBounds.getCentre().getDistanceFrom (first.getScreenBounds().getCentre()),
               firstBounds.getCentre().getDistanceFrom (second.getScreenBounds().getCentre()));

    // While the bubble is up, the next item follows after 10 ms.
    help.mouseMove (gui_test::mouseEvent (second, { 10.0f, 10.0f }, {}));
    EXPECT_EQ (help.getTimerInterval (InteractiveHelpComponent::showTimerId), InteractiveHelpComponent::bubbleDelayMs);
    // The hovered item is also published by the component's own poll, which may come before
    // the bubble moves: wait for the bubble's text.
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return help.getCurrentHelpText() == "The second control"; }, 3000));
    EXPECT_EQ (help.getShownHelpId(), 1);

    const auto secondBounds = help.getBubble().getScreenBounds();
    EXPECT_LT (secondBounds.getCentre().getDistanceFrom (second.getScreenBounds().getCentre()),
               secondBounds.getCentre().getDistanceFrom (first.getScreenBounds().getCentre()));

    // An item without text hides the bubble.
    help.setHelpText (1, {});
    help.mouseMove (gui_test::mouseEvent (second, { 12.0f, 10.0f }, {}));
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return ! help.getBubble().isVisible(); }, 3000));
    EXPECT_TRUE (help.getCurrentHelpText().isEmpty());

    window.removeFromDesktop();
}

} // namespace interactive_help_component_tests
