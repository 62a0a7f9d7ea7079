// Pictures of the preset bar, its menus and the About panel as a user sees them on the
// editor, composed from the editor's window and the menus' own windows. The preset name must
// stand out from the face's preset window behind it. With DRIFT_OWL_SCREENSHOTS naming a
// folder, the pictures are written there (docs/screenshots/README.md has the command).
#include "PresetBarHarness.h"
#include "PresetTestSupport.h"

#include "editor/DriftowlAudioProcessorEditor.h"
#include "editor/EditorPreferences.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace face_screenshot_tests
{

namespace
{
    // What the pictures wait for (a menu, a fade) takes a fraction of a second, but a
    // sanitizer build running beside the other tests can keep the message thread from it for
    // seconds.
    constexpr int waitMilliseconds = 10000;

    /** The editor in a window at a size, with the factory presets in its presets folder and
        one of them loaded, and whatever is open drawn over it. */
    class FaceScreenshots : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            PresetFolderTest::SetUp();
            // The shipped presets, found from this file's path (relative to the build folder,
            // where the tests run, when the compiler was given a relative one).
            const auto sources = juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__).getParentDirectory()
                                     .getParentDirectory().getParentDirectory().getParentDirectory();
            const auto shipped = sources.getChildFile ("resources/presets/Factory");
            ASSERT_TRUE (shipped.copyDirectoryTo (presetsFolder().getChildFile ("Factory")));
            ASSERT_TRUE (processor.loadPreset (presetsFolder().getChildFile ("Factory/Dub Spiral.hbp")));
            // A prepared processor: the meters rest at their lowest frame instead of drawing nothing.
            processor.setPlayConfigDetails (2, 2, 48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
        }

        void TearDown() override
        {
            close();
            PresetFolderTest::TearDown();
        }

        DriftowlAudioProcessorEditor& open (int width = EditorLayout::designWidth, int height = EditorLayout::designHeight)
        {
            close();
            // The editor takes the stored size when its update check answers, which may come
            // after any size set here: the size is stored first, as a user's would be.
            const auto preferences = juce::tesk::EditorPreferences::defaultFile();
            EXPECT_TRUE (preferences.getParentDirectory().createDirectory());
            EXPECT_TRUE (preferences.replaceWithText ("<DRIFT_OWL_PREFERENCES SIZE=\""
                                                      + juce::String ((double) width / EditorLayout::designWidth)
                                                      + "\" SHOULDCHECKUPDATE=\"0\"/>"));
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
            gui_test::pumpUntil ([this, width] { return editor->getWidth() == width; }, waitMilliseconds);
            editor->setSize (width, height);

            for (auto& meter : processor.meters)
                meter->runAnalysis();

            EXPECT_TRUE (showFocused (*editor, { 20, 20 })) << "the window did not get the focus";
            gui_test::pumpMessages (20);
            return *editor;
        }

        void close()
        {
            juce::PopupMenu::dismissAllActiveMenus();

            if (editor != nullptr)
                gui_test::pumpUntil ([this] { return openMenuWindows (*editor).isEmpty(); }, waitMilliseconds);

            editor.reset();
        }

        /** The window and every open menu window, where they lie on the screen. */
        juce::Image capture()
        {
            gui_test::pumpMessages (50);
            const auto origin = editor->getScreenPosition();
            auto area = editor->getLocalBounds();
            const auto menus = openMenuWindows (*editor);

            for (auto* menu : menus)
                area = area.getUnion (menu->getScreenBounds() - origin);

            juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics g (picture);
            g.fillAll (juce::Colour (0xff202020));
            g.drawImageAt (editor->createComponentSnapshot (editor->getLocalBounds()), -area.getX(), -area.getY());

            for (auto* menu : menus)
            {
                const auto at = menu->getScreenPosition() - origin - area.getPosition();
                g.drawImageAt (menu->createComponentSnapshot (menu->getLocalBounds()), at.x, at.y);
            }

            return picture;
        }

        bool openMenu (juce::ComboBox& box)
        {
            takeFocus (*editor);
            box.showPopup();
            return gui_test::pumpUntil ([&] { return ! openMenuWindows (*editor).isEmpty(); }, waitMilliseconds);
        }

        DriftowlAudioProcessor processor;
        std::unique_ptr<DriftowlAudioProcessorEditor> editor;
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

TEST_F (FaceScreenshots, PresetNameStandsOutFromTheFaceBehindIt)
{
    for (const auto& [width, height] : { std::pair { 850, 663 }, { 638, 497 }, { 1700, 1326 } })
    {
        auto& face = open (width, height);
        ASSERT_EQ (face.getBounds().withZeroOrigin(), juce::Rectangle<int> (width, height)) << "the editor at the size asked for";
        ASSERT_EQ (face.getPresetBox().getText(), "Dub Spiral");
        const auto picture = capture();
        const auto box = face.getPresetBox().getBounds();

        // The darkest pixels are the name's strokes, the median one the face behind them.
        juce::Array<double> levels;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                levels.add (luminance (picture.getPixelAt (x, y)));
        levels.sort();

        const auto text = levels[levels.size() / 200], behind = levels[levels.size() / 2];
        EXPECT_GE ((behind + 0.05) / (text + 0.05), 4.5) << width << " x " << height << ": the name is hard to read";

        if (width == 1700)
            keep (picture.getClippedImage (juce::Rectangle<int> (210, 48, 430, 52) * 2), "preset-bar.png");
    }
}

TEST_F (FaceScreenshots, PresetMenuWithItsFactorySubMenu)
{
    auto& face = open();
    ASSERT_TRUE (openMenu (face.getPresetBox()));
    // The factory folder is the menu's last item; up from the top wraps round to it.
    ASSERT_TRUE (pressInMenu (face, 0, juce::KeyPress::upKey));
    ASSERT_TRUE (pressInMenu (face, 0, juce::KeyPress::rightKey));
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return openMenuWindows (face).size() == 2; }, waitMilliseconds));
    ASSERT_TRUE (pressInMenu (face, 1, juce::KeyPress::downKey));

    const auto picture = capture();
    EXPECT_GT (picture.getHeight(), face.getPresetBox().getBottom() + 8 * 27) << "the sub-menu is in the picture";
    keep (picture, "preset-menu.png");
}

TEST_F (FaceScreenshots, PrefsMenu)
{
    auto& face = open();
    ASSERT_TRUE (openMenu (face.getPrefsBox()));
    // The keys skip "Go to website", greyed out in a build without the web address.
    ASSERT_TRUE (pressInMenu (face, 0, juce::KeyPress::downKey, 3));
    const auto picture = capture();
    EXPECT_GT (picture.getHeight(), face.getPrefsBox().getBottom() + 5 * 27) << "the menu is in the picture";
    keep (picture, "prefs-menu.png");
}

TEST_F (FaceScreenshots, AboutPanel)
{
    auto& face = open();
    face.getAboutHotspot().triggerClick();
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return face.getAboutPanel().isVisible() && face.getAboutPanel().getAlpha() == 1.0f; }, waitMilliseconds));
    keep (capture(), "about.png");
}

} // namespace face_screenshot_tests
