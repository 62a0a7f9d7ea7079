// The captions and scales are printed into the pictures from the layout table: each knob's
// scale surrounds the knob's place and each switch's name lies in the band under its lever,
// in the picture that shows under the control (its section's panel, else the background).
// A table changed without drawing the pictures again fails here.

#include "editor/EditorLayout.h"

#include "DriftOwlResources.h"

#include <gtest/gtest.h>

#include <map>

namespace caption_placement_tests
{

namespace
{
    using EditorLayout::Kind;
    using EditorLayout::Section;

    struct Picture
    {
        juce::Image image;
        float top;   // the picture's top edge in design units
    };

    Picture pictureUnder (Section section)
    {
        using namespace DriftOwlResources;
        const auto load = [] (const char* data, int size, const char* panel)
        {
            return Picture { juce::ImageFileFormat::loadFrom (data, (size_t) size),
                             panel != nullptr ? EditorLayout::find (panel).bounds.getY() : 0.0f };
        };

        switch (section)
        {
            case Section::heads: return load (heads_background_png, heads_background_pngSize, "HeadsBackground");
            case Section::tape:  return load (tape_background_png, tape_background_pngSize, "TapeBackground");
            case Section::motor: return load (motor_background_png, motor_background_pngSize, "MotorBackground");
            case Section::main:  return load (main_background_png, main_background_pngSize, "MainBackground");
            case Section::all: case Section::output: break;
        }

        return load (background_png, background_pngSize, nullptr);
    }

    /** The brightest pixel of a design-unit area of a picture (0 .. 255). */
    float brightestIn (const Picture& picture, juce::Rectangle<float> area)
    {
        constexpr float scale = (float) EditorLayout::pictureScale;
        const auto pixels = area.translated (0.0f, -picture.top).transformedBy (juce::AffineTransform::scale (scale)).toNearestInt();
        float brightest = 0.0f;

        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                brightest = juce::jmax (brightest, picture.image.getPixelAt (x, y).getBrightness() * 255.0f);

        return brightest;
    }

    constexpr float printed = 150.0f, plain = 60.0f;   // cream print against the dark panel
}

TEST (CaptionPlacement, EveryKnobsScaleSurroundsItsPlaceAndEverySwitchHasItsNameUnderItsLever)
{
    int checked = 0;

    std::map<Section, Picture> pictures;

    for (const auto& place : EditorLayout::controls())
    {
        if (pictures.count (place.section) == 0)
            pictures[place.section] = pictureUnder (place.section);

        const auto& picture = pictures[place.section];
        const auto r = place.bounds;

        if (place.kind == Kind::knob || place.kind == Kind::littleKnob)
        {
            // The middle mark of the scale straight above the centre, none inside the knob's face.
            const auto c = r.getCentre();
            EXPECT_GT (brightestIn (picture, juce::Rectangle<float> (1.5f, 2.0f).withCentre (c.translated (0.0f, -22.0f))), printed) << place.name;
            EXPECT_LT (brightestIn (picture, juce::Rectangle<float> (8.0f, 8.0f).withCentre (c)), plain) << place.name;
            ++checked;
        }
        else if (place.kind == Kind::toggle)
        {
            EXPECT_GT (brightestIn (picture, { r.getX(), r.getY() + 52.0f, r.getWidth(), 7.0f }), printed) << place.name;
            EXPECT_LT (brightestIn (picture, { r.getX() + 8.0f, r.getY() + 14.0f, r.getWidth() - 16.0f, 20.0f }), plain) << place.name;
            ++checked;
        }
    }

    EXPECT_EQ (checked, 41 + 12);
}

TEST (CaptionPlacement, HeadsPictureLightsTheKeysUnderTheHeadHotspotsForEachFramesHeads)
{
    // Frame order of the heads picture: which of heads 1, 2, 3 are on.
    const bool on[8][3] = { { false, false, false }, { false, false, true }, { false, true, false }, { true, false, false },
                            { true, true, true }, { false, true, true }, { true, true, false }, { true, false, true } };
    const auto picture = juce::ImageFileFormat::loadFrom (DriftOwlResources::taps_png, (size_t) DriftOwlResources::taps_pngSize);
    const auto taps = EditorLayout::find ("Taps").bounds;
    const auto frameHeight = picture.getHeight() / 8;
    const char* const keys[3] = { "HEAD_1_ACTIVE", "HEAD_2_ACTIVE", "HEAD_3_ACTIVE" };

    for (int frame = 0; frame < 8; ++frame)
        for (int head = 0; head < 3; ++head)
        {
            // A point on the key's face beside its number.
            const auto key = EditorLayout::find (keys[head]).bounds.translated (-taps.getX(), -taps.getY());
            const auto x = juce::roundToInt ((key.getX() + 9.0f) * EditorLayout::pictureScale);
            const auto y = juce::roundToInt (key.getCentreY() * EditorLayout::pictureScale) + frame * frameHeight;
            const auto red = picture.getPixelAt (x, y).getRed();

            if (on[frame][head])
                EXPECT_GT (red, 200) << "frame " << frame << " head " << head + 1;
            else
                EXPECT_LT (red, 110) << "frame " << frame << " head " << head + 1;
        }
}

} // namespace caption_placement_tests
