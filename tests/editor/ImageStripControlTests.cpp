// The image-strip controls and panels choose their frame from the control's state. Each test
// puts a synthetic picture, one flat colour per frame, into juce::ImageCache under the embedded
// resource's address before the control is built, so the control draws it in place of the real
// picture and the colour in the middle of the drawn area tells which frame it chose.

#include "editor/HeadsBackground.h"
#include "editor/Knob.h"
#include "editor/LittleKnob.h"
#include "editor/MainBackground.h"
#include "editor/MotorBackground.h"
#include "editor/Power.h"
#include "editor/Switch.h"
#include "editor/TapeBackground.h"
#include "editor/Taps.h"

#include "DriftOwlResources.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace image_strip_control_tests
{

namespace
{
    using juce::Colour;
    using juce::Image;

    /** The colour of frame `frame`: distinct for every frame of a 128-frame strip. */
    Colour frameColour (int frame)
    {
        // Red rises and green falls with the frame while blue stays at 40, so no two frames from 0
        // to 255 share a colour; frame 64, for example, is (64, 191, 40).
        return Colour ((juce::uint8) frame, (juce::uint8) (255 - frame), (juce::uint8) 40);
    }

    // Stacks the frames top to bottom, each one a flat rectangle, in the same layout as the
    // stacked resource pictures.
    Image syntheticStrip (int frameWidth, int frameHeight, int numFrames)
    {
        Image strip (Image::ARGB, frameWidth, frameHeight * numFrames, true);
        juce::Graphics g (strip);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            g.setColour (frameColour (frame));
            g.fillRect (0, frame * frameHeight, frameWidth, frameHeight);
        }

        return strip;
    }

    /** Replaces the cached picture of a resource with a synthetic one for the fixture's life. */
    class SyntheticPicture
    {
    public:
        SyntheticPicture (const void* resource, const Image& picture)
        {
            // Drops pictures that the cache holds but nothing uses, so a real picture decoded
            // earlier under this key does not stay in place of the synthetic one.
            juce::ImageCache::releaseUnusedImages();
            // The key is the resource's address as an integer, which is where the controls look up
            // their picture.
            juce::ImageCache::addImageToCache (picture, (juce::int64) (juce::pointer_sized_int) resource);
        }

        // Releases again so that the synthetic picture, once no control holds it, is gone before a
        // later test looks up the same key.
        ~SyntheticPicture()  { juce::ImageCache::releaseUnusedImages(); }
    };

    /** Paints a component into a cleared image of its size. */
    Image paint (juce::Component& component)
    {
        Image image (Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        // The image starts transparent, so any pixel still at alpha 0 afterwards was not drawn by
        // the component or its children.
        component.paintEntireComponent (g, false);
        return image;
    }

    Colour centreOf (const Image& image)
    {
        // Each frame is one flat colour, so the centre pixel identifies the chosen frame away from
        // any blending at the edges.
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    bool isBlank (const Image& image)
    {
        // Any pixel with an alpha other than 0 counts as drawing.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }

    //==============================================================================
    struct KnobStrip
    {
        const char* name;
        const void* resource;
        int frameSize;
        // Builds the look-and-feel. It is called only after the synthetic picture is cached, so
        // the look finds that picture.
        std::function<std::unique_ptr<juce::LookAndFeel>()> make;
    };

    // The frame sizes match the real strips: 12416 / 128 = 97 and 12544 / 128 = 98.
    const KnobStrip knobStrips[] = {
        { "Knob", DriftOwlResources::knob_png, 97, [] { return std::make_unique<Knob>(); } },
        { "LittleKnob", DriftOwlResources::little_knob_png, 98, [] { return std::make_unique<LittleKnob>(); } }
    };
}

TEST (ImageStripKnob, ValueChoosesFrameRoundedHalfUpOverTheValueRangeNotTheSkewedPosition)
{
    struct Case { double minimum, maximum, skew, value; int frame; };
    // The expected frame is floor(p * 127 + 0.5), where p = (value - minimum) / (maximum -
    // minimum). In the skewed row, (10010 - 20) / 19980 = 0.5, and 63.5 + 0.5 gives 64, the same
    // as an unskewed knob. In the row with 0.5 / 127, the sum 0.5 + 0.5 lands exactly on frame 1.
    const Case cases[] = {
        { 0.0, 1.0, 1.0, 0.0, 0 },
        { 0.0, 1.0, 1.0, 0.25, 32 },     // 31.75 + 0.5
        { 0.0, 1.0, 1.0, 0.5, 64 },      // 63.5 + 0.5
        { 0.0, 1.0, 1.0, 1.0, 127 },
        { 0.0, 1.0, 1.0, 0.5 / 127.0, 1 },
        { -24.0, 24.0, 1.0, 0.0, 64 },
        { 20.0, 20000.0, 0.2, 10010.0, 64 },   // a skewed knob still follows its value
    };

    for (const auto& strip : knobStrips)
    {
        // The picture is cached before make() builds the look, in case the look loads its picture
        // when it is constructed.
        SyntheticPicture picture (strip.resource, syntheticStrip (strip.frameSize, strip.frameSize, 128));
        const auto look = strip.make();

        for (const auto& c : cases)
        {
            juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
            knob.setRange (c.minimum, c.maximum);
            knob.setSkewFactor (c.skew);
            knob.setValue (c.value, juce::dontSendNotification);
            knob.setLookAndFeel (look.get());
            knob.setSize (48, 48);

            EXPECT_EQ (centreOf (paint (knob)), frameColour (c.frame))
                << strip.name << " value " << c.value << " in " << c.minimum << " .. " << c.maximum;
            // Detaches the look before the slider is destroyed, so no component still refers to it
            // when the look goes after the loop.
            knob.setLookAndFeel (nullptr);
        }
    }
}

TEST (ImageStripKnob, FrameFillsTheWholeSliderAndTheTextBoxGoesAtFirstPaint)
{
    for (const auto& strip : knobStrips)
    {
        // Each frame's right half white: drawn unscaled, the 48 x 48 area would show only the left half.
        auto halves = syntheticStrip (strip.frameSize, strip.frameSize, 128);
        {
            juce::Graphics g (halves);
            g.setColour (juce::Colours::white);
            // For a 97-pixel frame the white starts at column 49, which leaves columns 0 to 48 in
            // the frame's colour; for a 98-pixel frame it starts at column 50.
            g.fillRect (strip.frameSize / 2 + 1, 0, strip.frameSize, halves.getHeight());
        }
        SyntheticPicture picture (strip.resource, halves);
        const auto look = strip.make();

        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        knob.setRange (0.0, 1.0);
        knob.setValue (1.0, juce::dontSendNotification);
        knob.setLookAndFeel (look.get());
        knob.setSize (48, 48);

        const auto image = paint (knob);
        // The slider was built with TextBoxBelow, so painting alone must have removed the text
        // box, leaving the whole 48 x 48 to the frame.
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox) << strip.name;

        // The one frame scaled down to 48 x 48: its halves on the area's halves, top to bottom.
        for (auto y : { 2, 24, 45 })
        {
            // Column 2 lies in the scaled left half and column 45 in the right, sampled near the
            // top, middle and bottom, so the frame must be scaled in both directions.
            EXPECT_EQ (image.getPixelAt (2, y), frameColour (127)) << strip.name << " at y " << y;
            EXPECT_EQ (image.getPixelAt (45, y), juce::Colour (juce::Colours::white)) << strip.name << " at y " << y;
        }

        knob.setLookAndFeel (nullptr);
    }
}

TEST (ImageStripSwitch, OnShowsTheLowerHalfOffTheUpperWhateverHoverAndPress)
{
    // Each picture is two stacked frames, for example switch_png's 240 rows as two of 120. The 46
    // x 60 button is half a Switch frame.
    struct Picture { const char* name; const void* resource; int width, frameHeight; std::function<std::unique_ptr<juce::LookAndFeel>()> make; };
    const Picture pictures[] = {
        { "Switch", DriftOwlResources::switch_png, 92, 120, [] { return std::make_unique<Switch>(); } },
        { "Power", DriftOwlResources::power_png, 101, 103, [] { return std::make_unique<Power>(); } }
    };

    for (const auto& p : pictures)
    {
        SyntheticPicture picture (p.resource, syntheticStrip (p.width, p.frameHeight, 2));
        const auto look = p.make();
        juce::ToggleButton button;
        button.setSize (46, 60);

        for (auto on : { false, true })
            for (auto highlighted : { false, true })
                for (auto down : { false, true })
                {
                    button.setToggleState (on, juce::dontSendNotification);
                    Image image (Image::ARGB, 46, 60, true);
                    juce::Graphics g (image);
                    // The look is called directly, so the button needs no look attached, and every
                    // hover and press combination must give the same frame.
                    look->drawToggleButton (g, button, highlighted, down);

                    EXPECT_EQ (centreOf (image), frameColour (on ? 1 : 0))
                        << p.name << " on " << on << " highlighted " << highlighted << " down " << down;
                }
    }
}

TEST (ImageStripTaps, HeadsCodeChoosesTheFrameOfThatCombinationAndAnyOtherCodeFrameZero)
{
    // taps_png's 1840 rows hold 8 frames of 230 rows each, and the component is half a frame, 293
    // x 115.
    SyntheticPicture picture (DriftOwlResources::taps_png, syntheticStrip (586, 230, 8));
    Taps taps;
    taps.setSize (293, 115);

    EXPECT_EQ (centreOf (paint (taps)), frameColour (0)) << "before the editor sets a code";

    // A code is a decimal number with up to three digits, each 0 or 1, and the table fixes each
    // code's frame. For example, 11 gives 5 and 100 gives 3, which are not their binary values. A
    // digit 2, a negative code and a four-digit code all fall to frame 0.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 1, 1 }, { 10, 2 }, { 100, 3 }, { 111, 4 }, { 11, 5 },
                                          { 110, 6 }, { 101, 7 }, { 2, 0 }, { -1, 0 }, { 1000, 0 } };

    for (const auto& [code, frame] : cases)
    {
        taps.setHeadsCode (code);
        EXPECT_EQ (centreOf (paint (taps)), frameColour (frame)) << "code " << code;
    }
}

TEST (ImageStripPanel, DrawsTheWholePictureScaledIntoItsArea)
{
    struct Panel { const char* name; const void* resource; int height; std::function<std::unique_ptr<juce::Component>()> make; };
    const Panel panels[] = {
        { "MainBackground", DriftOwlResources::main_background_png, 576, [] { return std::make_unique<MainBackground>(); } },
        { "HeadsBackground", DriftOwlResources::heads_background_png, 551, [] { return std::make_unique<HeadsBackground>(); } },
        { "TapeBackground", DriftOwlResources::tape_background_png, 540, [] { return std::make_unique<TapeBackground>(); } },
        { "MotorBackground", DriftOwlResources::motor_background_png, 539, [] { return std::make_unique<MotorBackground>(); } }
    };

    for (const auto& p : panels)
    {
        // Upper half one colour, lower half another: the halves must land on the component's halves.
        SyntheticPicture picture (p.resource, syntheticStrip (1700, p.height / 2, 2).rescaled (1700, p.height));
        const auto panel = p.make();
        // The panel is half the pictures' 1700 width. Pixels sampled near opposite corners must
        // show the upper and lower colours.
        panel->setSize (850, 288);
        const auto image = paint (*panel);

        EXPECT_EQ (image.getPixelAt (10, 10), frameColour (0)) << p.name;
        EXPECT_EQ (image.getPixelAt (840, 278), frameColour (1)) << p.name;
    }
}

TEST (ImageStripControls, UndecodablePictureDrawsNothing)
{
    const char garbage[] = "not a picture";
    // sizeof includes the closing zero, so each control receives 14 bytes that no image format
    // decodes.
    const auto size = sizeof (garbage);

    // Attaches the look only while painting and detaches it before returning. This matters because
    // the looks below are declared after the slider and button and are destroyed before them.
    const auto drawsNothingWith = [] (juce::Component& control, juce::LookAndFeel& look)
    {
        control.setLookAndFeel (&look);
        const auto blank = isBlank (paint (control));
        control.setLookAndFeel (nullptr);
        return blank;
    };

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setSize (48, 48);
    Knob knobLook (garbage, size);
    LittleKnob littleKnobLook (garbage, size);
    EXPECT_TRUE (drawsNothingWith (knob, knobLook));
    EXPECT_TRUE (drawsNothingWith (knob, littleKnobLook));

    juce::ToggleButton button;
    button.setSize (46, 60);
    button.setToggleState (true, juce::dontSendNotification);
    Switch switchLook (garbage, size);
    Power powerLook (garbage, size);
    EXPECT_TRUE (drawsNothingWith (button, switchLook));
    EXPECT_TRUE (drawsNothingWith (button, powerLook));

    // These components take the undecodable bytes directly and draw themselves, so they are
    // painted without any look.
    std::unique_ptr<juce::Component> components[] = { std::make_unique<MainBackground> (garbage, size), std::make_unique<HeadsBackground> (garbage, size),
                                                      std::make_unique<TapeBackground> (garbage, size), std::make_unique<MotorBackground> (garbage, size),
                                                      std::make_unique<Taps> (garbage, size) };
    for (auto& component : components)
    {
        component->setSize (100, 50);
        // A blank image means a failed decode draws nothing at all, not even a placeholder.
        EXPECT_TRUE (isBlank (paint (*component)));
    }
}

} // namespace image_strip_control_tests
