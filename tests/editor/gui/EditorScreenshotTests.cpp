// Pictures of the editor for a person to look at: the main view and each section at the
// design size, the main view at the largest size, and two parts of the face drawn for displays
// at scales 1 and 2. They go to the folder named by DRIFT_OWL_SCREENSHOTS (the committed ones
// are in docs/screenshots), else to the test data.
// Each view must differ from the main view where its section lies and nowhere else.
#include "GuiTestSupport.h"
#include "PresetTestSupport.h"

#include "editor/DriftowlAudioProcessorEditor.h"

#include <algorithm>

namespace editor_screenshot_tests
{

using EditorLayout::Section;

namespace
{
    class EditorScreenshots : public PresetFolderTest
    {
    protected:
        juce::File outputFolder() const
        {
            const auto chosen = juce::SystemStats::getEnvironmentVariable ("DRIFT_OWL_SCREENSHOTS", {});
            const auto folder = chosen.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (chosen)
                                                    : root.getChildFile ("screenshots");
            folder.createDirectory();
            return folder;
        }

        static void save (const juce::Image& image, const juce::File& file)
        {
            file.deleteFile();
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
        }

        /** The rows of the two pictures' difference, as a range of y. */
        static juce::Range<int> differingRows (const juce::Image& a, const juce::Image& b)
        {
            juce::Range<int> rows;
            const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    {
                        rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith (juce::Range<int> (y, y + 1));
                        break;
                    }

            return rows;
        }

        DriftowlAudioProcessor processor;
    };
}

TEST_F (EditorScreenshots, MainViewSectionsAndLargestSize)
{
    // A prepared processor: the meters rest at their lowest frame instead of drawing nothing.
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    DriftowlAudioProcessorEditor editor (processor);

    for (auto& meter : processor.meters)
        meter->runAnalysis();

    const auto folder = outputFolder();
    const auto snapshot = [&] { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); };

    const auto main = snapshot();
    save (main, folder.getChildFile ("editor-main.png"));

    const std::pair<Section, const char*> views[] = { { Section::heads, "heads" }, { Section::tape, "tape" },
                                                      { Section::motor, "motor" }, { Section::output, "output" } };

    for (const auto& [section, name] : views)
    {
        editor.getTab (section).setToggleState (true, juce::dontSendNotification);
        editor.showSection (&editor.getTab (section));
        const auto view = snapshot();
        save (view, folder.getChildFile ("editor-" + juce::String (name) + ".png"));

        // The section's middle band and its tab change; the large knobs and meters below stay.
        const auto rows = differingRows (main, view);
        EXPECT_FALSE (rows.isEmpty()) << name;
        EXPECT_GE (rows.getStart(), 100) << name;
        EXPECT_LE (rows.getEnd(), 460) << name;
    }

    editor.showSection (nullptr);
    editor.setSize (1700, 1266);
    const auto large = snapshot();
    EXPECT_EQ (large.getWidth(), 1700);
    save (large, folder.getChildFile ("editor-main-1700x1266.png"));
}

TEST_F (EditorScreenshots, BackgroundOnADisplayScaledByTwo)
{
    DriftowlAudioProcessorEditor editor (processor);

    // Two parts of the face, each on the left as painted for a display at scale 1 and enlarged
    // by 2, and on the right as painted for a display at scale 2: the product's logo, and the
    // INPUT knob with its scale and caption.
    const juce::Rectangle<int> regions[] = { { 655, 55, 150, 95 }, { 200, 445, 115, 80 } };
    constexpr int gap = 8;
    int width = 0, height = gap;

    for (const auto& r : regions)
    {
        width = std::max (width, 4 * r.getWidth() + 3 * gap);
        height += 2 * r.getHeight() + gap;
    }

    juce::Image picture (juce::Image::RGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::white);
    int y = gap;

    for (const auto& r : regions)
    {
        const auto atOne = editor.createComponentSnapshot (r, true, 1.0f);
        const auto atTwo = editor.createComponentSnapshot (r, true, 2.0f);
        ASSERT_EQ (atTwo.getWidth(), 2 * atOne.getWidth());

        g.drawImage (atOne, gap, y, 2 * atOne.getWidth(), 2 * atOne.getHeight(), 0, 0, atOne.getWidth(), atOne.getHeight());
        g.drawImageAt (atTwo, 2 * gap + 2 * atOne.getWidth(), y);

        // The scale-2 picture has detail the enlarged one lacks.
        const auto enlarged = atOne.rescaled (atTwo.getWidth(), atTwo.getHeight(), juce::Graphics::mediumResamplingQuality);
        EXPECT_FALSE (differingRows (enlarged, atTwo).isEmpty()) << r.toString();
        y += 2 * r.getHeight() + gap;
    }

    save (picture, outputFolder().getChildFile ("background-scale-2.png"));
}

} // namespace editor_screenshot_tests
