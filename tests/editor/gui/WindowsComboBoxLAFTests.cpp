// The preset and Prefs boxes' pop-up menus are desktop windows of their own: on X11 without
// a window manager they must open at the box, size themselves from their items, scale with
// the editor's scale factor, open a sub-menu, and close when an item is chosen or when they
// are dismissed.
#include "PresetBarHarness.h"

#include <gtest/gtest.h>

namespace windows_combo_box_laf_tests
{

namespace
{
    /** The harness on the desktop, with a scale factor applied as a host would. */
    class OpenFace
    {
    public:
        explicit OpenFace (float scale = 1.0f)
        {
            holder.setSize ((int) std::ceil (850.0f * scale), (int) std::ceil (663.0f * scale));
            holder.addAndMakeVisible (face);
            face.setTransform (juce::AffineTransform::scale (scale));
            EXPECT_TRUE (showFocused (holder, { 20, 20 })) << "the window did not get the focus";
            gui_test::pumpMessages (20);
        }

        ~OpenFace()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            gui_test::pumpUntil ([this] { return openMenuWindows (holder).isEmpty(); });
        }

        juce::Array<juce::Component*> open (juce::ComboBox& box, int expectedWindows = 1)
        {
            EXPECT_TRUE (takeFocus (holder));
            box.showPopup();
            gui_test::pumpUntil ([&] { return openMenuWindows (holder).size() == expectedWindows; });
            gui_test::pumpMessages (30);
            return openMenuWindows (holder);
        }

        juce::Component holder;
        PresetBarHarness face;
    };

    /** A left click on a component, reported through its window's peer as X reports one,
        with the pointer moved there. */
    void click (juce::Component& window, juce::Component& target)
    {
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (window.localPointToGlobal (at));

        for (const int mods : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
        {
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (mods),
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
            gui_test::pumpMessages (20);
        }
    }

    int idealWidthOf (WindowsComboBoxLAF& look, const juce::String& text)
    {
        int width = 0, height = 0;
        look.getIdealPopupMenuItemSize (text, false, 0, width, height);
        return width;
    }
}

TEST (WindowsComboBoxLAFMenus, OpenUnderTheBoxAsWideAsTheirWidestItemAndScaleWithTheEditor)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        OpenFace face (scale);
        auto& prefs = face.face.prefsBox;
        const auto menus = face.open (prefs);
        ASSERT_EQ (menus.size(), 1) << "the Prefs menu opens as a window of its own";
        auto& menu = *menus[0];

        // Five items of 27 inside a border of 5, as wide as "Open presets folder" plus 120
        // and the border; the box itself is only 18 units wide.
        const auto border = 2 * 5;
        EXPECT_EQ (menu.getHeight(), 5 * 27 + border);
        EXPECT_EQ (menu.getWidth(), idealWidthOf (face.face.prefsBoxLook, "Open presets folder") + border);
        EXPECT_NEAR (menu.getDesktopScaleFactor(), scale, 0.01f) << "the menu follows the editor's scale";

        const auto onScreen = menu.getScreenBounds();
        const auto boxOnScreen = prefs.getScreenBounds();
        EXPECT_NEAR (onScreen.getHeight(), (5 * 27 + border) * scale, 2.0f);
        EXPECT_NEAR (onScreen.getY(), boxOnScreen.getBottom(), 2.0f * scale) << "the menu opens just under the box";
    }

}

TEST (WindowsComboBoxLAFMenus, AClickOpensTheMenuOfAWindowThatNothingGaveTheFocus)
{
    // Without a window manager no window has the focus until the click gives it to the box;
    // a menu opened while none has it would close at once.
    juce::Component holder;
    PresetBarHarness face;
    holder.setSize (850, 663);
    holder.addAndMakeVisible (face);
    holder.addToDesktop (0);
    holder.setTopLeftPosition (20, 20);
    holder.setVisible (true);
    gui_test::pumpMessages (20);

    for (auto* box : { &face.presetBox, &face.prefsBox })
    {
        click (holder, *box);
        ASSERT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (holder).size() == 1; })) << box->getName();
        gui_test::pumpMessages (300);
        EXPECT_EQ (openMenuWindows (holder).size(), 1) << "the menu stays open";

        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (holder).isEmpty(); }));
        gui_test::pumpMessages (50);
    }
}

TEST (WindowsComboBoxLAFMenus, ChoosingAnItemInASubMenuClosesEveryMenuAndSelectsIt)
{
    OpenFace face;
    auto& box = face.face.presetBox;
    auto menus = face.open (box);
    ASSERT_EQ (menus.size(), 1);

    // Nothing is selected when the menu opens: two steps down reach "Factory", and right
    // opens its sub-menu next to it.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey })
        ASSERT_TRUE (pressInMenu (face.holder, 0, key));
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (face.holder).size() == 2; }));
    menus = openMenuWindows (face.holder);
    auto& subMenu = *menus.getLast();
    EXPECT_EQ (subMenu.getHeight(), PresetBarHarness::numFactoryPresets * 27 + 10);
    EXPECT_GE (subMenu.getScreenX(), menus[0]->getScreenBounds().getRight() - 10) << "the sub-menu opens beside its item";

    // The sub-menu opens with its first item selected; two steps down pass the box's own
    // selection, "Dub Spiral", and reach the third.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
        ASSERT_TRUE (pressInMenu (face.holder, 1, key));

    EXPECT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (face.holder).isEmpty(); })) << "every menu window is gone";
    EXPECT_EQ (box.getSelectedId(), PresetBarHarness::firstFactoryId + 2);
    EXPECT_EQ (box.getText(), "Ducked Vocal Throw");
}

TEST (WindowsComboBoxLAFMenus, DismissingClosesTheMenuAndKeepsTheSelection)
{
    OpenFace face;
    auto& box = face.face.presetBox;
    const auto before = box.getSelectedId();
    ASSERT_EQ (face.open (box).size(), 1);

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (face.holder).isEmpty(); }));
    EXPECT_EQ (box.getSelectedId(), before);

    // The box hears of the closing through an asynchronous callback; a new menu opened
    // before that would be closed by it.
    gui_test::pumpMessages (50);
    ASSERT_EQ (face.open (box).size(), 1) << "and it opens again";
}

} // namespace windows_combo_box_laf_tests
