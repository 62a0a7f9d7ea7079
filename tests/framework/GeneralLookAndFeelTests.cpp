// The framework look-and-feels' switch, wrapped text and tick-box drawing.
#include "GuiTestSupport.h"

#include "framework/GeneralLookAndFeel.h"
#include "framework/SwitchNComponent.h"

#include <gtest/gtest.h>

namespace general_look_and_feel_tests
{

using namespace juce::tesk;

namespace
{
    // Pure, distinct colours let each pixel name the part that drew it. Only text has a green
    // channel, which the text count relies on.
    const juce::Colour outline (0xff0000ff), selected (0xffff0000), text (0xff00ff00);

    juce::Image paintSwitch (SwitchNComponent& sw)
    {
        // jmax keeps the image at least 1 x 1, so a switch sized to nothing still has a valid
        // image to paint into.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, sw.getWidth()), juce::jmax (1, sw.getHeight()), true);
        juce::Graphics g (image);
        sw.paintEntireComponent (g, false);
        return image;
    }

    // Counts every pixel with any alpha. The tests use it only to tell whether anything was drawn
    // at all.
    int pixelsNotTransparent (const juce::Image& image)
    {
        auto count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    ++count;

        return count;
    }

    struct SwitchDrawing : ::testing::Test
    {
        SwitchDrawing()
        {
            sw.setColour (SwitchNComponent::outlineColourId, outline);
            sw.setColour (SwitchNComponent::selectedColourId, selected);
            sw.setColour (SwitchNComponent::textColourId, text);
        }

        SwitchNComponent sw { { "One", "Two", "Three" } };
    };
}

TEST_F (SwitchDrawing, CellsAreAColumnOfSquaresWithTheCurrentFilledAndTheHoveredTinted)
{
    GeneralLookAndFeelV4 lf;
    sw.setLookAndFeel (&lf);
    sw.setSize (120, 60);  // cells of 20: outlines at tops 1, 21, 41, 20 x 18
    sw.setCurrentPosition (1, juce::dontSendNotification);
    // y 50 lies in the third cell, which spans 40 to 59, so the hovered position becomes 2.
    sw.mouseMove (gui_test::mouseEvent (sw, { 5.0f, 50.0f }, {}));
    ASSERT_EQ (sw.getHoveredPosition(), 2);

    const auto image = paintSwitch (sw);
    const struct { int x, y; juce::Colour colour; } pixels[] = {
        { 10, 1, outline },                           // top edge of cell 0
        { 10, 21, outline }, { 10, 41, outline },
        { 0, 30, outline }, { 19, 30, outline },      // left and right edges of cell 1
        { 10, 10, juce::Colours::transparentBlack },  // cell 0 not filled
        { 2, 23, selected }, { 17, 36, selected },    // fill (2, 23, 16, 14) of the current cell
        { 10, 37, juce::Colours::transparentBlack },  // below that fill
    };

    for (const auto& p : pixels)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), p.colour) << p.x << ", " << p.y;

    // The hovered cell is tinted at a low alpha; at the centre of cell 2 that alpha must be 13 out
    // of 255.
    const auto hovered = image.getPixelAt (10, 50);
    EXPECT_EQ (hovered.getAlpha(), 13);

    // Names stand right of the cells, in the text colour.
    auto textPixels = 0;

    // Starting at x 25 skips the cell column. Any green there can only come from the names, since
    // the outline and fill colours have no green.
    for (int y = 0; y < 60; ++y)
        for (int x = 25; x < 120; ++x)
            if (image.getPixelAt (x, y).getGreen() > 0)
                ++textPixels;

    EXPECT_GT (textPixels, 20);
    // sw is a fixture member that outlives the local look-and-feel, so it must stop referring to
    // it before the test returns.
    sw.setLookAndFeel (nullptr);
}

TEST_F (SwitchDrawing, NothingIsDrawnWithoutTheFrameworkLookAndFeelOrWithoutRoomForACell)
{
    juce::LookAndFeel_V4 plain;
    GeneralLookAndFeelV3 general;

    // The plain JUCE look-and-feel draws nothing for the switch. Height 1 shared by two positions
    // leaves a cell of 0 pixels, and an empty name list leaves no cells.
    const struct { juce::LookAndFeel* lf; int height; juce::StringArray names; bool drawn; } cases[] = {
        { &plain, 60, { "A", "B" }, false },
        { &general, 60, { "A", "B" }, true },
        { &general, 1, { "A", "B" }, false },  // a cell of 0 pixels
        { &general, 60, {}, false },           // no positions
    };

    for (const auto& c : cases)
    {
        // The same switch is reused, so its look-and-feel, names and size are all set again before
        // each paint.
        sw.setLookAndFeel (c.lf);
        sw.setPositionNames (c.names);
        sw.setSize (80, c.height);
        EXPECT_EQ (pixelsNotTransparent (paintSwitch (sw)) > 0, c.drawn) << c.height << " " << c.names.size();
    }

    // Detaches sw, which outlives both local look-and-feels.
    sw.setLookAndFeel (nullptr);
}

TEST (WrappedText, LinesStartingBelowTheAreaAreDroppedAndOneStartingInsideIsKeptWhole)
{
    const juce::Font font (10.0f);
    const juce::String text ("aaaa bbbb cccc dddd eeee ffff");  // one word per line at this width
    // Two pixels beyond one word's width, so no two words and their space fit on one line.
    const auto wordWidth = font.getStringWidth ("aaaa") + 2;

    auto linesIn = [&] (int height)
    {
        // The area is wordWidth wide and height pixels tall; the returned glyph arrangement is
        // inspected without drawing.
        auto glyphs = CustomLookAndFeelGeneral::layoutWrappedText (font, text, { 0, 0, wordWidth, height }, juce::Justification::topLeft);
        juce::Array<float> baselines;
        auto letters = 0;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            // Distinct baselines count the lines kept. Non-whitespace glyphs count letters,
            // showing that no kept line was cut.
            baselines.addIfNotAlreadyThere (glyphs.getGlyph (i).getBaselineY());
            letters += glyphs.getGlyph (i).isWhitespace() ? 0 : 1;
        }

        return std::make_pair (baselines.size(), letters);
    };

    // Lines start every 10 pixels: 0, 10, 20, ...; a line starting at or above the bottom is kept.
    const struct { int height, lines; } cases[] = { { 5, 1 }, { 9, 1 }, { 10, 2 }, { 25, 3 }, { 55, 6 }, { 500, 6 } };

    for (const auto& c : cases)
    {
        const auto [lines, letters] = linesIn (c.height);
        EXPECT_EQ (lines, c.lines) << c.height;
        // Each word has four letters.
        EXPECT_EQ (letters, 4 * c.lines) << c.height;  // every kept line whole
    }
}

TEST (WrappedText, TheBlockIsPlacedByTheVerticalJustification)
{
    const juce::Font font (10.0f);
    const juce::Rectangle<int> area (0, 0, 200, 100);

    // A 10-pixel line in a 100-pixel area ends at 10 at the top and at 100 at the bottom. Centred,
    // it ends at (100 - 10) / 2 + 10 = 55.
    const struct { juce::Justification justification; float lastBottom; } cases[] = {
        { juce::Justification::topLeft, 10.0f },
        { juce::Justification::bottomLeft, 100.0f },
        { juce::Justification::centredLeft, 55.0f },
    };

    for (const auto& c : cases)
    {
        auto glyphs = CustomLookAndFeelGeneral::layoutWrappedText (font, "one line", area, c.justification);
        ASSERT_GT (glyphs.getNumGlyphs(), 0);
        const auto& last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1);
        // The baseline plus the descent is the bottom of the line.
        EXPECT_NEAR (last.getBaselineY() + font.getDescent(), c.lastBottom, 0.01f) << c.justification.getFlags();
    }

    // Empty text, or an area of zero width, lays out no glyphs.
    EXPECT_EQ (CustomLookAndFeelGeneral::layoutWrappedText (font, "", area, juce::Justification::left).getNumGlyphs(), 0);
    EXPECT_EQ (CustomLookAndFeelGeneral::layoutWrappedText (font, "text", { 0, 0, 0, 10 }, juce::Justification::left).getNumGlyphs(), 0);
}

namespace
{
    struct TickBoxRecorder : GeneralLookAndFeelV4
    {
        // Records the box the look-and-feel computed and draws nothing.
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool, bool, bool, bool) override
        {
            box = { x, y, w, h };
        }

        juce::Rectangle<float> box;
    };
}

TEST (TickBoxToggle, TheBoxSitsAtTheLeftBeforeTextAndIsCentredWithout)
{
    TickBoxRecorder lf;
    juce::ToggleButton button;
    button.setLookAndFeel (&lf);

    // Text height three quarters of the button up to 15; the box a fifth larger.
    const struct { int width, height; const char* text; juce::Rectangle<float> box; } cases[] = {
        { 100, 20, "On", { 4.0f, 1.0f, 18.0f, 18.0f } },
        { 100, 40, "On", { 4.0f, 11.0f, 18.0f, 18.0f } },
        { 100, 20, "", { 41.0f, 1.0f, 18.0f, 18.0f } },
        { 30, 10, "", { 10.5f, 0.5f, 9.0f, 9.0f } },
    };

    // A 20-pixel button gives text of 15 and a box of 18 at y (20 - 18) / 2 = 1. At 40 pixels the
    // text is capped at 15, so the box stays 18 at y 11. Without text the box is centred at x (100
    // - 18) / 2 = 41. For 30 x 10, the text is 7.5, the box 9, at (10.5, 0.5).
    for (const auto& c : cases)
    {
        button.setButtonText (c.text);
        button.setSize (c.width, c.height);
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics g (image);
        // Painting the button goes through this look-and-feel's toggle drawing, which passes its
        // computed box to the recorder's drawTickBox.
        button.paintEntireComponent (g, false);
        // Height is not checked because every expected box is square.
        EXPECT_NEAR (lf.box.getX(), c.box.getX(), 1.0e-4f) << c.width << " x " << c.height << " '" << c.text << "'";
        EXPECT_NEAR (lf.box.getY(), c.box.getY(), 1.0e-4f) << c.width << " x " << c.height;
        EXPECT_NEAR (lf.box.getWidth(), c.box.getWidth(), 1.0e-4f) << c.width << " x " << c.height;
    }

    // Detaches the look-and-feel before the locals are destroyed.
    button.setLookAndFeel (nullptr);
}

} // namespace general_look_and_feel_tests
