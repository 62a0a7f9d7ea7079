// The About panel's card and text places at the design size and scaled, the credits fitting
// their halves of the card, and a release on the panel hiding it.
#include "editor/AboutTab.h"

#include "editor/LookTestSupport.h"
#include "framework/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace about_tab_tests
{

using juce::Rectangle;

namespace
{
    // Layout floats come from scaling, so each edge is compared within 0.01. The message names
    // which rectangle failed.
    void expectNear (Rectangle<float> actual, Rectangle<float> expected, const char* what)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << what;
        EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << what;
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << what;
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << what;
    }

    // Paints the panel and its children over opaque white, so the veil's translucency lands on a
    // known ground.
    juce::Image paintedAt (int width, int height)
    {
        AboutTab panel;
        panel.setSize (width, height);
        return look_test::drawn (width, height, [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::white);
            panel.paintEntireComponent (g, false);
        });
    }
}

TEST (AboutTab, CardAndTextPlacesAtTheDesignSize)
{
    // At 850 x 663 the card is centred across the width, (850 - 250) / 2 = 300. Its top, 104.333,
    // is a third of the spare height, (663 - 350) / 3. The 68-wide logo is centred on the card:
    // 300 + 91 = 391.
    const auto l = AboutTab::layoutFor (850, 663);

    expectNear (l.card, { 300.0f, 104.333f, 250.0f, 350.0f }, "card");
    EXPECT_FLOAT_EQ (l.cornerSize, 7.0f);
    EXPECT_FLOAT_EQ (l.fontHeight, 15.0f);
    EXPECT_FLOAT_EQ (l.fontKerning, 0.04f);
    expectNear (l.logoArea, { 391.0f, 137.333f, 68.0f, 68.0f }, "logo");
    EXPECT_EQ (l.version, Rectangle<int> (300, 228, 250, 14));
    EXPECT_EQ (l.creditsStep, 17);

    // Credit rows start at 267 and are 17 apart. Captions fill the card's left half (125 wide).
    // Names start at 425, which is both the card's centre and half the panel width.
    const int rowY[] = { 267, 284, 301, 318, 335 };
    for (size_t k = 0; k < AboutTab::numCredits; ++k)
    {
        EXPECT_EQ (l.captions[k], Rectangle<int> (300, rowY[k], 125, 13)) << "caption " << k;
        EXPECT_EQ (l.names[k], Rectangle<int> (425, rowY[k], 425, 13)) << "name " << k;
    }

    // Title and maker line sit below the last credit row, 20 pixels apart.
    EXPECT_EQ (l.title, Rectangle<int> (300, 384, 250, 18));
    EXPECT_EQ (l.makerLine, Rectangle<int> (300, 404, 250, 14));
}

// At 1700 x 1326 everything doubles (corner 14, step 34). At 638 the scale is 638 / 850 ≈ 0.7506,
// so the step 17 × 0.7506 ≈ 12.76 rounds to 13. At 1275 the scale is 1.5, and 25.5 rounds to the
// even 26.
TEST (AboutTab, CardScalesWithThePanelAndTheCreditsStepIsRoundedFromTheWidth)
{
    struct Case { int width, height; Rectangle<float> card; float corner; int step; Rectangle<int> firstCaption, title; int namesX; };
    const Case cases[] = {
        { 1700, 1326, { 600.0f, 208.667f, 500.0f, 700.0f }, 14.0f, 34, { 600, 535, 250, 26 }, { 600, 769, 500, 36 }, 850 },
        { 638, 497, { 225.176f, 77.544f, 187.647f, 262.368f }, 5.254f, 13, { 225, 200, 94, 10 }, { 225, 287, 188, 13 }, 319 },
        // Half a pixel rounds to even: the card's 449.5 becomes 450, the middle 637.5 becomes 638.
        { 1275, 994, { 449.5f, 156.088f, 375.0f, 524.736f }, 10.5f, 26, { 450, 400, 188, 19 }, { 450, 576, 375, 27 }, 638 },
    };

    for (const auto& c : cases)
    {
        const auto l = AboutTab::layoutFor (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        expectNear (l.card, c.card, "card");
        EXPECT_NEAR (l.cornerSize, c.corner, 0.01f);
        EXPECT_EQ (l.creditsStep, c.step);
        EXPECT_EQ (l.captions[0], c.firstCaption);
        EXPECT_EQ (l.title, c.title);

        // Starting at k = 1 compares each row with the one above it. Names begin at half the panel
        // width: 850, 319, and 637.5 rounded to 638.
        for (size_t k = 1; k < AboutTab::numCredits; ++k)
        {
            EXPECT_EQ (l.names[k].getY() - l.names[k - 1].getY(), c.step);
            EXPECT_EQ (l.names[k].getX(), c.namesX) << "names start at the middle";
        }
    }
}

TEST (AboutTab, PaintsADarkVeilACardAndEveryLineInsideTheCard)
{
    for (const auto& [width, height] : { std::pair { 850, 663 }, { 1700, 1326 }, { 638, 497 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        // The image is painted and the layout is computed separately for the same size, so the
        // layout's rectangles locate what was drawn.
        const auto image = paintedAt (width, height);
        const auto l = AboutTab::layoutFor (width, height);
        const auto card = l.card.toNearestInt();

        // Pixel (5, 5) lies outside the card at all three sizes, so it must show black at alpha
        // 0xb2 over white, within a tolerance of 1.
        EXPECT_PRED3 (look_test::near, image.getPixelAt (5, 5), juce::Colours::white.overlaidWith (juce::Colour (0xb2000000)), 1) << "the veil";
        // Two pixels in from the card's left edge and ten up from its bottom is clear of the
        // corner arc and of all text, so it must be exactly the card colour.
        EXPECT_EQ (image.getPixelAt (card.getX() + 2, card.getBottom() - 10), juce::Colour (0xffcdccc9)) << "the card";
        // The card's own top-left pixel must differ from the card colour, because the corner is
        // rounded off.
        EXPECT_NE (image.getPixelAt (card.getX(), card.getY()), juce::Colour (0xffcdccc9)) << "a rounded corner";

        // Every line of text and the logo have ink, all of it on the card: the credits' names
        // fit in the card's right half and their captions in its left half. Ink is darker
        // than what it lies on: the light card, or the veil (a third as bright) around it.
        const auto darkInk = [&] (Rectangle<int> area)
        {
            // Grows a bounding box around every pixel darker than the threshold for what lies
            // under it. The threshold is 0.6 on the card and 0.2 on the darker veil. Without ink
            // the result stays empty.
            Rectangle<int> ink;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getBrightness() < (card.contains (x, y) ? 0.6f : 0.2f))
                        ink = ink.isEmpty() ? Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
            return ink;
        };

        // Integer half of the width, so 638 gives 319, matching the name column's start at that
        // size.
        const auto middle = width / 2;
        // Shrinking the card by one pixel means ink must stay clear of the card's antialiased
        // border to count as inside it.
        const auto inner = card.reduced (1);
        EXPECT_TRUE (inner.contains (darkInk (l.logoArea.toNearestInt()))) << "logo";
        // Containment alone does not show the logo was drawn, so the box must also be non-empty.
        EXPECT_FALSE (darkInk (l.logoArea.toNearestInt()).isEmpty()) << "logo";

        for (const auto& [area, what] : { std::pair { l.version, "version" }, { l.title, "title" }, { l.makerLine, "maker line" } })
        {
            // Clipping to the card counts only ink on the card. The ink's centre must be within 2
            // pixels of the area's centre.
            const auto ink = darkInk (area.getIntersection (card));
            EXPECT_FALSE (ink.isEmpty()) << what;
            EXPECT_NEAR (ink.getCentreX(), area.getCentreX(), 2) << what << " is centred";
        }

        // A caption ends before the middle and its name starts after it: the blanks at the
        // caption's end and the name's start leave a gap there.
        for (size_t k = 0; k < AboutTab::numCredits; ++k)
        {
            // The row runs from the card's inner left edge to the panel's right edge, so a name
            // spilling past the card would still be caught by the check below.
            const auto row = l.names[k].withLeft (inner.getX()).withRight (width);
            // A 4-pixel strip centred on the middle must hold no ink.
            EXPECT_TRUE (darkInk (row.withLeft (middle - 2).withWidth (4)).isEmpty()) << "row " << k;

            const auto caption = darkInk (row.withRight (middle));
            const auto name = darkInk (row.withLeft (middle));
            // A caption whose first character is 0 is empty and draws nothing. Ink on the left
            // must appear exactly when the caption has text.
            EXPECT_EQ (caption.isEmpty(), *AboutTab::credits[k].caption == 0) << "caption " << k;
            EXPECT_FALSE (name.isEmpty()) << "name " << k;
            EXPECT_LE (name.getRight(), inner.getRight()) << "name " << k << " stays on the card";
        }
    }
}

TEST (AboutTab, MakerLineRunsFromTheProjectsFirstYearToTheYearOfConstruction)
{
    EXPECT_EQ (AboutTab::makerLineFor (2031), juce::String::charToString (0xa9) + " Hollenby 2026-2031");
}

TEST (AboutTab, AReleaseAnywhereHidesItAndAPressAloneDoesNot)
{
    AboutTab panel;
    panel.setSize (850, 663);

    // One point lies inside the card and one on the veil near the bottom-left corner, so the card
    // itself does not block hiding.
    for (const auto& at : { juce::Point<float> (425.0f, 300.0f), juce::Point<float> (10.0f, 650.0f) })
    {
        // Shown again each time, because the previous point's release hid the panel.
        panel.setVisible (true);
        // The handlers are called directly, so only the panel's own reaction to the events is
        // tested.
        panel.mouseDown (gui_test::mouseEvent (panel, at));
        EXPECT_TRUE (panel.isVisible()) << "after a press at " << at.toString();
        panel.mouseUp (gui_test::mouseEvent (panel, at));
        EXPECT_FALSE (panel.isVisible()) << "after a release at " << at.toString();
    }
}

} // namespace about_tab_tests
