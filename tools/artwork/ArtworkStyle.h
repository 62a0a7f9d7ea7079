#pragma once

// The face's shared look: palette, type, and the small drawing routines that the background,
// the panels and the control strips all use, so that they read as one piece of hardware.
// Everything is drawn in design units (the editor's 850 x 663) on a context scaled to the
// picture's pixels, with the light falling from the top left.

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
    using juce::Colour;

    namespace Palette
    {
        const Colour enamelTop (0xff2e2c29);
        const Colour enamelBottom (0xff201f1d);
        const Colour windowTop (0xff1b1a18);
        const Colour windowBottom (0xff232120);
        const Colour print (0xffeadfc2);        // cream caption print
        const Colour printDim (0xffa59c86);
        const Colour aluminiumLight (0xffd6d4cf);
        const Colour aluminiumDark (0xffa9a6a0);
        const Colour ink (0xff1a1a1c);          // dark print on aluminium
        const Colour red (0xffc8321e);
        const Colour amber (0xffff9c2e);
        const Colour shadow (0xff000000);
    }

    /** The caption face (bold) and the plain face, from the embedded fonts. */
    juce::Font captionFont (float height);
    juce::Font plainFont (float height);

    /** Caption print: letter-spaced text with a faint engraved shadow under it. */
    void printText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, float height,
                    Colour colour = Palette::print, juce::Justification = juce::Justification::centred);

    /** A soft round shadow under an object of the given radius, offset down and right. */
    void softShadow (juce::Graphics&, juce::Point<float> centre, float radius, float strength);

    /** A recessed window: darker field with an inner shadow at the top and a light lip below. */
    void recess (juce::Graphics&, juce::Rectangle<float> area, float corner, Colour top, Colour bottom);

    /** A slotted screw head, turned by `angle` radians. */
    void screw (juce::Graphics&, juce::Point<float> centre, float radius, float angle);

    /** Horizontal brushed-metal grain over an area, from a fixed seed so pictures repeat. */
    void brushedGrain (juce::Graphics&, juce::Rectangle<float> area, int seed, float strength);

    /** The knob angle (radians from straight up, clockwise) for a proportion 0 .. 1: the
        pointer turns over 300 degrees. */
    float knobAngle (double proportion);

    /** Writes an image as PNG; false (with a message) when it cannot. */
    bool writePng (const juce::Image&, const juce::File&);
}
