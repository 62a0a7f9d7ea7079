// The About panel over a shown editor: a press leaves it open; a release on the card or on
// the dark border hides it at once and fades a picture of it out over 200 ms.
#include "editor/AboutTab.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace about_tab_tests
{

TEST (AboutTabOnScreen, AReleaseAnywhereFadesItOutAndAPressAloneDoesNot)
{
    juce::Component editor;
    AboutTab panel;
    editor.setSize (850, 663);
    editor.addChildComponent (panel);
    panel.setAlwaysOnTop (true);
    panel.setBounds (editor.getLocalBounds());
    editor.addToDesktop (0);
    editor.setVisible (true);
    gui_test::pumpMessages (20);

    const std::pair<juce::Point<float>, const char*> places[] = { { { 425.0f, 300.0f }, "on the card" },
                                                                  { { 12.0f, 640.0f }, "on the border" } };

    for (const auto& [at, where] : places)
    {
        panel.setVisible (true);
        panel.setAlpha (1.0f);
        ASSERT_TRUE (panel.isShowing());

        panel.mouseDown (gui_test::mouseEvent (panel, at));
        gui_test::pumpMessages (20);
        EXPECT_TRUE (panel.isVisible()) << "a press " << where;
        EXPECT_EQ (editor.getNumChildComponents(), 1) << "nothing fades after a press " << where;

        panel.mouseUp (gui_test::mouseEvent (panel, at));
        EXPECT_FALSE (panel.isVisible()) << "a release " << where;
        ASSERT_EQ (editor.getNumChildComponents(), 2) << "a picture of the panel fades out in its place";
        auto* proxy = editor.getChildComponent (editor.getChildComponent (0) == &panel ? 1 : 0);
        EXPECT_EQ (proxy->getBounds(), panel.getBounds());

        // Bounds, not timings: under a sanitizer on a loaded machine the animator ticks late.
        EXPECT_TRUE (gui_test::pumpUntil ([&] { return editor.getNumChildComponents() == 1 || proxy->getAlpha() < 0.9f; }, 5000))
            << "the picture fades";
        EXPECT_TRUE (gui_test::pumpUntil ([&] { return editor.getNumChildComponents() == 1; }, 5000)) << "the fade ends";
    }

    editor.removeChildComponent (&panel);
}

} // namespace about_tab_tests
