// Which frame the filmstrip look-and-feels pick, and where and whether they draw it.
#include "framework/FilmstripButtonLookAndFeel.h"
#include "framework/FilmstripKnobLookAndFeel.h"

#include <gtest/gtest.h>

namespace filmstrip_look_and_feel_tests
{

using namespace juce::tesk;

namespace
{
    /** A strip of frames of 10 x 8, frame k filled with grey level 10 k + 5. */
    juce::Image makeStrip (int frames, bool vertical)
    {
        // RGB images carry no alpha, so every pixel of the strip is opaque. Vertical strips stack
        // frames downwards and horizontal ones place them side by side: 4 vertical frames give a
        // 10 x 32 image and 2 horizontal frames give 20 x 8.
        juce::Image strip (juce::Image::RGB, vertical ? 10 : 10 * frames, vertical ? 8 * frames : 8, true);
        juce::Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            // The level 10 k + 5 sits in the middle of a band of ten, so frameAt can recover k by
            // integer division even if the drawn value shifts slightly. Frame 2, for example, is
            // drawn at 25.
            g.setColour (juce::Colour::greyLevel ((float) (10 * k + 5) / 255.0f));
            g.fillRect (vertical ? juce::Rectangle<int> (0, 8 * k, 10, 8) : juce::Rectangle<int> (10 * k, 0, 10, 8));
        }

        return strip;
    }

    /** The frame seen at a point of a target drawn into, -1 where nothing was drawn. */
    int frameAt (const juce::Image& image, int x, int y)
    {
        const auto pixel = image.getPixelAt (x, y);
        // A transparent target pixel means the look-and-feel drew nothing there. Otherwise the red
        // channel undoes the grey level: red 25 gives (25 - 5) / 10 = 2.
        return pixel.getAlpha() == 0 ? -1 : (pixel.getRed() - 5) / 10;
    }
}

TEST (FilmstripKnob, FrameFollowsThePositionOrTheFractionOfAValueOverSeveralTurns)
{
    // 64 frames of 10 x 8, so frameFor returns an index from 0 to 63.
    FilmstripKnobLookAndFeel lf (makeStrip (64, true), 64, 10, 8);

    // Each case gives the value, the range lo to hi, the slider's proportional position and the
    // expected frame. In the first three cases the value sits at different turns but has the same
    // fraction, 0.25, so all three land on frame 16. The value 2.0 wraps to frame 0 even though
    // its position is 1. The value 1.0 in the range 0 to 1 gives the last frame, 63.
    const struct { double value, lo, hi; float position; int frame; } cases[] = {
        { 1.25, -1, 2, 0.75f, 16 },   // fraction 0.25: round (63 x 0.25)
        { 0.25, -1, 2, 0.42f, 16 },
        { -0.75, -1, 2, 0.08f, 16 },  // a negative fraction wraps
        { 2.0, -1, 2, 1.0f, 0 },
        { 0.5, 0, 1, 0.5f, 32 },      // 31.5 rounds to even
        { 0.0, 0, 1, 0.0f, 0 },
        { 1.0, 0, 1, 1.0f, 63 },
        { 5.0, 0, 10, 0.5f, 32 },     // a range not across 0 and 1 uses the position
    };

    for (const auto& c : cases)
        EXPECT_EQ (lf.frameFor (c.value, c.lo, c.hi, c.position), c.frame) << c.value << " in " << c.lo << " .. " << c.hi;

    // An empty range with a NaN position still gives frame 0, so no undefined index results.
    EXPECT_EQ (lf.frameFor (0.5, 0, 0, std::numeric_limits<float>::quiet_NaN()), 0);

    // numFrames is a public field. With no frames, frameFor returns 0 instead of computing an
    // index.
    lf.numFrames = 0;
    EXPECT_EQ (lf.frameFor (0.5, 0, 1, 0.5f), 0);
}

TEST (FilmstripButton, FrameOneShowsForTheToggleStateReadThroughInvertStateOrWhileHeld)
{
    // Two frames side by side: frame 0 shows off and frame 1 shows on.
    FilmstripButtonLookAndFeel lf (makeStrip (2, false), 10, 8);

    // invert flips how the toggle state is read. downCounts says whether a held button counts as
    // on. A held button shows frame 1 even when inverted and toggled on, as the last case traces.
    const struct { bool invert, toggle, down, downCounts; int frame; } cases[] = {
        { false, false, false, true, 0 },
        { false, true, false, true, 1 },
        { false, false, true, true, 1 },   // the background shows the held button
        { false, false, true, false, 0 },  // the toggle drawing does not
        { true, false, false, true, 1 },   // inverted: off shows frame 1
        { true, true, false, true, 0 },
        { true, true, true, true, 1 },
    };

    for (const auto& c : cases)
    {
        // invertState is a public field read on each frameFor call, so one look-and-feel serves
        // every case.
        lf.invertState = c.invert;
        EXPECT_EQ (lf.frameFor (c.toggle, c.down, c.downCounts), c.frame) << c.invert << c.toggle << c.down << c.downCounts;
    }
}

TEST (FilmstripFrame, TheFrameIsDrawnCentredAtItsScaledSize)
{
    for (const bool vertical : { true, false })
    {
        // Frame width 10 and height 8 scaled by 2 give 20 x 16. Centred in the 40 x 30 target, the
        // frame starts at x = (40 - 20) / 2 = 10 and y = (30 - 16) / 2 = 7.
        FilmstripFrame strip { makeStrip (4, vertical), 10, 8, 2.0f, vertical };
        juce::Image target (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (target);
        strip.draw (g, 2, target.getBounds());

        // 20 x 16 centred: (10, 7) to (29, 22).
        EXPECT_EQ (strip.getDestination (target.getBounds()), juce::Rectangle<int> (10, 7, 20, 16));
        // The centre of the destination shows frame 2, grey level 25.
        EXPECT_EQ (frameAt (target, 20, 15), 2) << vertical;
        // x 9 is just left of the destination and y 23 just below its last row, 22, so nothing may
        // be drawn at either point.
        EXPECT_EQ (frameAt (target, 9, 15), -1) << vertical;
        EXPECT_EQ (frameAt (target, 20, 23), -1) << vertical;
    }

    // Sizes round to the nearest pixel, halves to even: 10 x 0.25 = 2.5 gives 2, 8 x 0.25 gives 2.
    FilmstripFrame quarter { makeStrip (1, true), 10, 8, 0.25f, true };
    // The 2 x 2 frame centred in 10 x 10 starts at (10 - 2) / 2 = 4 on both axes.
    EXPECT_EQ (quarter.getDestination ({ 0, 0, 10, 10 }), juce::Rectangle<int> (4, 4, 2, 2));
}

TEST (FilmstripFrame, AStripWithoutFramesOrAFrameWithoutSizeDrawsNothing)
{
    // Scale 0.01 gives 10 x 0.01 = 0.1, which rounds to a frame of 0 pixels. Indices outside the
    // strip are clamped: 5 draws the last frame, 1, and -3 draws the first, 0.
    const struct { const char* name; FilmstripFrame strip; int k; int expected; } cases[] = {
        { "no image", { juce::Image(), 10, 8, 1.0f, true }, 0, -1 },
        { "no frame width", { makeStrip (2, true), 0, 8, 1.0f, true }, 0, -1 },
        { "no frame height", { makeStrip (2, true), 10, 0, 1.0f, true }, 0, -1 },
        { "scaled to nothing", { makeStrip (2, true), 10, 8, 0.01f, true }, 0, -1 },
        { "past the last frame", { makeStrip (2, true), 10, 8, 1.0f, true }, 5, 1 },
        { "before the first frame", { makeStrip (2, true), 10, 8, 1.0f, true }, -3, 0 },
    };

    for (const auto& c : cases)
    {
        // A fresh transparent target for each case, so -1 can only mean that this case drew
        // nothing.
        juce::Image target (juce::Image::ARGB, 10, 8, true);
        juce::Graphics g (target);
        c.strip.draw (g, c.k, target.getBounds());
        EXPECT_EQ (frameAt (target, 5, 4), c.expected) << c.name;
    }
}

TEST (FilmstripKnob, ASliderDrawsTheFrameOfItsValue)
{
    // Four frames and the range 0 to 1: the value 2/3 gives round (3 x 2/3) = frame 2.
    FilmstripKnobLookAndFeel lf (makeStrip (4, true), 4, 10, 8);
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setRange (0.0, 1.0);
    slider.setValue (2.0 / 3.0);
    slider.setSize (10, 8);

    juce::Image target (juce::Image::ARGB, 10, 8, true);
    juce::Graphics g (target);
    // Painting the slider goes through the look-and-feel set above, so the centre pixel shows the
    // frame it chose.
    slider.paintEntireComponent (g, false);
    EXPECT_EQ (frameAt (target, 5, 4), 2);

    // Detaches the look-and-feel so the slider no longer refers to it when the locals are
    // destroyed.
    slider.setLookAndFeel (nullptr);
}

} // namespace filmstrip_look_and_feel_tests
