// Pictures of the preset bar, its menus and the About panel as a user sees them over the
// face, composed from the window and the menus' own windows. The preset name must stand out
// from the face's preset window behind it. With DRIFT_OWL_SCREENSHOTS naming a folder, the
// pictures are written there (docs/screenshots/README.md has the command).
#include "PresetBarHarness.h"

#include "editor/AboutTab.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** The harness in a window at a size, with whatever is open drawn over it. */
    class ScreenshotFace
    {
    public:
        explicit ScreenshotFace (int width = EditorLayout::designWidth, int height = EditorLayout::designHeight)
        {
            face.setSize (width, height);
            face.addChildComponent (about);
            about.setAlwaysOnTop (true);
            about.setBounds (face.getLocalBounds());
            EXPECT_TRUE (showFocused (face, { 20, 20 })) << "the window did not get the focus";
            gui_test::pumpMessages (20);
        }

        ~ScreenshotFace()
        {
            juce::PopupMenu::dismissAllActiveMenus();
            gui_test::pumpUntil ([this] { return openMenuWindows (face).isEmpty(); });
            face.removeChildComponent (&about);
        }

        /** The window and every open menu window, where they lie on the screen. */
        juce::Image capture()
        {
            gui_test::pumpMessages (50);
            const auto origin = face.getScreenPosition();
            auto area = face.getLocalBounds();
            const auto menus = openMenuWindows (face);

            for (auto* menu : menus)
                area = area.getUnion (menu->getScreenBounds() - origin);

            juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics g (picture);
            g.fillAll (juce::Colour (0xff202020));
            g.drawImageAt (face.createComponentSnapshot (face.getLocalBounds()), -area.getX(), -area.getY());

            for (auto* menu : menus)
            {
                const auto at = menu->getScreenPosition() - origin - area.getPosition();
                g.drawImageAt (menu->createComponentSnapshot (menu->getLocalBounds()), at.x, at.y);
            }

            return picture;
        }

        bool openMenu (juce::ComboBox& box)
        {
            takeFocus (face);
            box.showPopup();
            return gui_test::pumpUntil ([&] { return ! openMenuWindows (face).isEmpty(); });
        }

        PresetBarHarness face;
        AboutTab about;
    };

    /** Writes the picture into the screenshot folder, when one is named. */
    void keep (const juce::Image& picture, const char* fileName)
    {
        const auto* folder = std::getenv ("DRIFT_OWL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0')
            return;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    /** Relative luminance as contrast ratios use it. */
    double luminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }
}

TEST (FaceScreenshots, PresetNameStandsOutFromTheFaceBehindIt)
{
    for (const auto& [width, height] : { std::pair { 850, 663 }, { 638, 497 }, { 1700, 1326 } })
    {
        ScreenshotFace s (width, height);
        const auto picture = s.capture();
        const auto box = s.face.presetBox.getBounds();

        // The darkest pixels are the name's strokes, the median one the face behind them.
        juce::Array<double> levels;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                levels.add (luminance (picture.getPixelAt (x, y)));
        levels.sort();

        const auto text = levels[levels.size() / 200], behind = levels[levels.size() / 2];
        EXPECT_GE ((behind + 0.05) / (text + 0.05), 4.5) << width << " x " << height << ": the name is hard to read";

        if (width == 850)
        {
            const auto bar = juce::Rectangle<int> (210, 48, 430, 52);
            ScreenshotFace large (1700, 1326);
            keep (large.capture().getClippedImage (bar * 2), "preset-bar.png");
        }
    }
}

TEST (FaceScreenshots, PresetMenuWithItsFactorySubMenu)
{
    ScreenshotFace s;
    ASSERT_TRUE (s.openMenu (s.face.presetBox));
    ASSERT_TRUE (pressInMenu (s.face, 0, juce::KeyPress::downKey, 2));
    ASSERT_TRUE (pressInMenu (s.face, 0, juce::KeyPress::rightKey));
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (s.face).size() == 2; }));
    ASSERT_TRUE (pressInMenu (s.face, 1, juce::KeyPress::downKey));

    const auto picture = s.capture();
    EXPECT_GT (picture.getHeight(), s.face.presetBox.getBottom() + 8 * 27) << "the sub-menu is in the picture";
    keep (picture, "preset-menu.png");
}

TEST (FaceScreenshots, PrefsMenu)
{
    ScreenshotFace s;
    ASSERT_TRUE (s.openMenu (s.face.prefsBox));
    ASSERT_TRUE (pressInMenu (s.face, 0, juce::KeyPress::downKey, 4));
    const auto picture = s.capture();
    EXPECT_GT (picture.getHeight(), s.face.prefsBox.getBottom() + 5 * 27) << "the menu is in the picture";
    keep (picture, "prefs-menu.png");
}

TEST (FaceScreenshots, AboutPanel)
{
    ScreenshotFace s;
    s.about.setVisible (true);
    keep (s.capture(), "about.png");
}
