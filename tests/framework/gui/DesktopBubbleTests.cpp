// The message bubble that is on the desktop only while it shows: every window on the desktop
// runs a repaint timer of its own, shown or hidden.
#include "GuiTestSupport.h"

#include "framework/DesktopBubble.h"

#include <gtest/gtest.h>

namespace desktop_bubble_tests
{

TEST (DesktopBubble, IsOnTheDesktopOnlyWhileItShowsHoweverItIsHidden)
{
    juce::Component knob;
    knob.setBounds (200, 200, 40, 40);
    knob.addToDesktop (0);
    knob.setVisible (true);

    juce::tesk::DesktopBubble bubble (60);
    bubble.setAlwaysOnTop (true);
    EXPECT_FALSE (bubble.isOnDesktop()) << "no window before it is first shown";

    juce::AttributedString text;
    text.setText ("-6.0 dB");

    // Shown and hidden by the editor.
    bubble.showAt (&knob, text, 0);
    EXPECT_TRUE (bubble.isOnDesktop());
    EXPECT_TRUE (bubble.isShowing());

    // Where a bubble kept on the desktop all along is put.
    juce::BubbleMessageComponent always (60);
    always.addToDesktop (0);
    always.setAlwaysOnTop (true);
    always.showAt (&knob, text, 0);
    EXPECT_EQ (bubble.getScreenBounds(), always.getScreenBounds());
    always.setVisible (false);

    bubble.setVisible (false);
    EXPECT_FALSE (bubble.isOnDesktop());

    // Shown for a while: it fades out by itself and leaves the desktop.
    bubble.showAt (&knob, text, 100);
    EXPECT_TRUE (bubble.isOnDesktop());
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return ! bubble.isVisible(); }, 5000));
    EXPECT_FALSE (bubble.isOnDesktop());

    // Shown again, as often as wanted.
    bubble.showAt (&knob, text, 0);
    EXPECT_TRUE (bubble.isShowing());
    bubble.setVisible (false);
    gui_test::pumpMessages (200);   // the fade's own window goes too
}

} // namespace desktop_bubble_tests
