// The update overlay's small controls, drawn into images: the big button's highlight, the
// don't-ask box, the progress bar's fill (also for a transfer of unknown length), the page dot
// and the spinning update icon.
#include "framework/GuiTestSupport.h"

#include "editor/BigButton.h"
#include "editor/DontAskLAF.h"
#include "editor/DownloadComponent.h"
#include "editor/PaginationComponent.h"
#include "editor/UpdateButtonLAF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace update_controls_tests
{

using juce::Image;
using juce::tesk::BigButton;
using juce::tesk::DownloadComponent;

namespace
{
    Image render (juce::Component& c)
    {
        Image image (Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    int alphaAt (const Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

    int darkPixelsIn (const Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    }
}

TEST (UpdateControls, BigButtonHighlightFollowsTheMouse)
{
    BigButton button;
    button.setSize (84, 33);
    const auto e = gui_test::mouseEvent (button, { 42.0f, 16.0f });

    // Alpha bytes of the highlight at the button's centre, where nothing else is drawn.
    const struct { void (BigButton::*event) (const juce::MouseEvent&); int alpha; } cases[] = {
        { &BigButton::mouseEnter, 13 },
        { &BigButton::mouseDown, 0 },     // pressed: no highlight until released
        { &BigButton::mouseUp, 3 },
        { &BigButton::mouseEnter, 13 },
        { &BigButton::mouseExit, 3 },
    };

    EXPECT_EQ (alphaAt (render (button), 42, 16), 3);

    for (const auto& c : cases)
    {
        (button.*c.event) (e);
        EXPECT_EQ (alphaAt (render (button), 42, 16), c.alpha);
    }
}

TEST (UpdateControls, BigButtonScalesItsOutlineAndCaptionWithItsWidth)
{
    BigButton button;
    button.setSize (168, 66);
    button.setText ("Download");
    const auto image = render (button);

    EXPECT_FLOAT_EQ (button.getCaptionFont().getHeight(), 28.0f);
    // At twice the size the outline is two pixels wide, one pixel inside the edge; the highlight
    // alone (alpha 3) covers the edge row and the rows inside the outline.
    EXPECT_EQ (alphaAt (image, 84, 0), 3);
    EXPECT_GE (alphaAt (image, 84, 1), 0x80);
    EXPECT_GE (alphaAt (image, 84, 2), 0x80);
    EXPECT_EQ (alphaAt (image, 84, 3), 3);
    EXPECT_GT (darkPixelsIn (image, { 40, 20, 88, 26 }), 0) << "caption";
}

TEST (UpdateControls, DontAskBoxDrawsTheCheckOnlyWhenTicked)
{
    juce::tesk::DontAskLAF look;
    juce::ToggleButton box;
    box.setLookAndFeel (&look);
    box.setSize (16, 16);

    EXPECT_EQ (juce::tesk::DontAskLAF::checkArea (box.getLocalBounds()), juce::Rectangle<int> (3, 3, 10, 10));

    const auto unticked = render (box);
    box.setToggleState (true, juce::dontSendNotification);
    const auto ticked = render (box);
    box.setLookAndFeel (nullptr);

    // A one-pixel outline centred one pixel inside the edge covers half of the two pixels it
    // straddles.
    for (const auto& image : { unticked, ticked })
    {
        EXPECT_NEAR (alphaAt (image, 0, 8) + alphaAt (image, 1, 8), 0x80, 3);
        EXPECT_EQ (alphaAt (image, 2, 8), 0);
    }

    EXPECT_EQ (darkPixelsIn (unticked, { 2, 2, 12, 12 }), 0);
    EXPECT_GT (darkPixelsIn (ticked, { 3, 3, 10, 10 }), 10);
}

TEST (UpdateControls, ProgressBarFillForEachFraction)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Known lengths fill from the left; anything else is the sliding block of a quarter's width.
    const struct { double fraction; float phase; juce::Rectangle<float> filled; } cases[] = {
        { 0.5, 0.0f, { 3.0f, 3.0f, 84.0f, 3.0f } },
        { 0.0, 0.0f, { 3.0f, 3.0f, 0.0f, 3.0f } },
        { 1.0, 0.0f, { 3.0f, 3.0f, 168.0f, 3.0f } },
        { DownloadComponent::unknownLength, 0.0f, { 3.0f, 3.0f, 42.0f, 3.0f } },
        { DownloadComponent::unknownLength, 0.5f, { 129.0f, 3.0f, 42.0f, 3.0f } },
        { DownloadComponent::unknownLength, 0.75f, { 66.0f, 3.0f, 42.0f, 3.0f } },
        { nan, 0.5f, { 129.0f, 3.0f, 42.0f, 3.0f } },
        { inf, 0.0f, { 3.0f, 3.0f, 42.0f, 3.0f } },
        { 1.5, 0.0f, { 3.0f, 3.0f, 42.0f, 3.0f } },
    };

    for (const auto& c : cases)
    {
        const auto area = DownloadComponent::filledArea (174.0f, 9.0f, c.fraction, c.phase);
        EXPECT_NEAR (area.getX(), c.filled.getX(), 1e-3) << c.fraction << " " << c.phase;
        EXPECT_NEAR (area.getY(), c.filled.getY(), 1e-3);
        EXPECT_NEAR (area.getWidth(), c.filled.getWidth(), 1e-3) << c.fraction << " " << c.phase;
        EXPECT_NEAR (area.getHeight(), c.filled.getHeight(), 1e-3);
    }

    DownloadComponent bar;
    bar.setSize (174, 9);
    bar.fraction = 0.5;
    const auto image = render (bar);
    EXPECT_EQ (alphaAt (image, 50, 4), 0x80);
    EXPECT_EQ (alphaAt (image, 100, 4), 0);
}

TEST (UpdateControls, PageDotFillsItsAreaAsADisc)
{
    juce::tesk::PaginationComponent dot;
    dot.setSize (8, 8);
    const auto image = render (dot);
    EXPECT_EQ (alphaAt (image, 4, 4), 0xa8);
    EXPECT_EQ (alphaAt (image, 0, 0), 0);
}

TEST (UpdateControls, UpdateIconTurnsAtEveryPaintAndWrapsAtTheThirtySecond)
{
    juce::tesk::UpdateButtonLAF look (juce::Colour (0xffb3362c));
    juce::ToggleButton button;
    button.setLookAndFeel (&look);
    button.setSize (32, 32);

    Image image;

    for (int paint = 1; paint <= 32; ++paint)
    {
        image = render (button);

        if (paint == 1)
        {
            EXPECT_FLOAT_EQ (look.getAngle(), 0.2f);
        }

        if (paint == 31)
        {
            EXPECT_NEAR (look.getAngle(), 6.2, 1e-4);
        }
    }

    EXPECT_NEAR (look.getAngle(), 32 * 0.2 - 2.0 * juce::MathConstants<double>::pi, 1e-4);
    button.setLookAndFeel (nullptr);

    // The icon is drawn in its colour, inside the 2-pixel margin.
    int iconPixels = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                iconPixels += image.getPixelAt (x, y) == juce::Colour (0xffb3362c) ? 1 : 0;

    EXPECT_GT (iconPixels, 20);
}

} // namespace update_controls_tests
