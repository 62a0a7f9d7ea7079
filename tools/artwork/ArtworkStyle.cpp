/*
 * Shared drawing helpers for the generated artwork: the two embedded faces, engraved caption text,
 * and the shadow, recess, screw and grain pieces that the panel and control pictures build on.
 * Each routine draws straight into the caller's Graphics under its current transform, so sizes are
 * in whatever units that transform maps. Only writePng leaves the drawing layer: it encodes an
 * image, writes it to a file and reports the result on the console.
 */
#include "ArtworkStyle.h"

#include "PngEncoder.h"

#include "DriftOwlResources.h"

#include <iostream>

namespace Artwork
{
using namespace juce;

namespace
{
    Typeface::Ptr typeface (const void* data, int size)
    {
        return Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

Font captionFont (float height)
{
    // The typeface is built once, on the first call, and every later font shares it; each call
    // only sets the height.
    static const auto face = typeface (DriftOwlResources::proximabold_ttf, DriftOwlResources::proximabold_ttfSize);
    return Font (face).withHeight (height);
}

Font plainFont (float height)
{
    static const auto face = typeface (DriftOwlResources::proxima_ttf, DriftOwlResources::proxima_ttfSize);
    return Font (face).withHeight (height);
}

void printText (Graphics& g, const String& text, Rectangle<float> area, float height, Colour colour,
                Justification justification)
{
    constexpr float letterSpacing = 0.14f;
    g.setFont (captionFont (height).withExtraKerningFactor (letterSpacing));

    // The extra kerning also follows the last letter: shift right by half of it to centre.
    const auto tail = justification.testFlags (Justification::horizontallyCentred) ? height * letterSpacing * 0.25f : 0.0f;
    // Example: a centred caption 6.5 units high shifts right by 6.5 × 0.14 × 0.25 ≈ 0.23 units;
    // other justifications are not shifted.
    const auto placed = area.translated (tail, 0.0f);

    // The dark copy, half a unit lower, is drawn first so the coloured text lies over it as an
    // engraved shadow.
    g.setColour (Colours::black.withAlpha (0.55f));
    g.drawText (text, placed.translated (0.0f, 0.5f), justification, false);
    g.setColour (colour);
    g.drawText (text, placed, justification, false);
}

void softShadow (Graphics& g, Point<float> centre, float radius, float strength)
{
    // The shadow's centre moves down and right by 8% and 16% of the radius, and the shadow spreads
    // to 1.22 times the radius. The extra stop at 0.72 keeps it near full strength under most of
    // the object before it fades to nothing at the rim.
    const auto c = centre.translated (radius * 0.08f, radius * 0.16f);
    const auto outer = radius * 1.22f;
    ColourGradient shade (Colours::black.withAlpha (strength), c.x, c.y, Colours::transparentBlack, c.x + outer, c.y, true);
    shade.addColour (0.72, Colours::black.withAlpha (strength * 0.8f));
    g.setGradientFill (shade);
    g.fillEllipse (Rectangle<float> (outer * 2.0f, outer * 2.0f).withCentre (c));
}

void recess (Graphics& g, Rectangle<float> area, float corner, Colour top, Colour bottom)
{
    g.setGradientFill (ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);

    // Inner shadow along the upper edge, light lip along the lower edge.
    {
        Graphics::ScopedSaveState state (g);
        Path clip;
        clip.addRoundedRectangle (area, corner);
        g.reduceClipRegion (clip);
        // The inner shadow is at most 6 units deep and shallower on short windows: a 16-unit-high
        // area gets 4.
        const auto depth = jmin (6.0f, area.getHeight() * 0.25f);
        g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.55f), 0.0f, area.getY(),
                                           Colours::transparentBlack, 0.0f, area.getY() + depth, false));
        g.fillRect (area.withHeight (depth));
    }

    g.setColour (Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (area.reduced (0.25f), corner, 0.5f);
    g.setColour (Colours::white.withAlpha (0.10f));
    // The lip runs half a unit below the area and stops short of each end by the corner radius.
    g.drawLine (area.getX() + corner, area.getBottom() + 0.5f, area.getRight() - corner, area.getBottom() + 0.5f, 0.6f);
}

void screw (Graphics& g, Point<float> centre, float radius, float angle)
{
    softShadow (g, centre, radius, 0.5f);
    const auto head = Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setGradientFill (ColourGradient (Colour (0xffd8d5cf), head.getX(), head.getY(), Colour (0xff5f5c57),
                                       head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);
    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (head, 0.4f);

    // The slot passes through the centre and reaches 75% of the radius on each side. The thin
    // white line along it is a trimmed highlight.
    const auto slot = Line<float> (centre.getPointOnCircumference (radius * 0.75f, angle),
                                   centre.getPointOnCircumference (radius * 0.75f, angle + MathConstants<float>::pi));
    g.setColour (Colour (0xff2a2826));
    g.drawLine (slot, radius * 0.28f);
    g.setColour (Colours::white.withAlpha (0.35f));
    g.drawLine (slot.withShortenedStart (0.1f).withShortenedEnd (0.1f).reversed(), radius * 0.06f);
}

void brushedGrain (Graphics& g, Rectangle<float> area, int seed, float strength)
{
    // With a fixed seed the grain comes out the same on every run.
    Random random (seed);
    constexpr float step = 0.5f;   // one grain line per picture pixel at twice the design size

    for (auto y = area.getY(); y < area.getBottom(); y += step)
    {
        const auto light = random.nextFloat();
        // Each line's shade comes from one random draw. Above 0.5 the line lightens and below it
        // darkens, with alpha growing with the distance from 0.5, so alpha never exceeds half of
        // strength.
        g.setColour ((light > 0.5f ? Colours::white : Colours::black).withAlpha (strength * std::abs (light - 0.5f)));
        g.fillRect (area.getX(), y, area.getWidth(), step);
    }
}

float knobAngle (double proportion)
{
    constexpr double sweepDegrees = 300.0;
    // 0 maps to -150 degrees, 0.5 to straight up and 1 to +150 degrees.
    return (float) degreesToRadians (-0.5 * sweepDegrees + sweepDegrees * proportion);
}

bool writePng (const Image& image, const File& file)
{
    const auto png = encodePng (image);

    // On failure nothing goes to standard output and the caller gets false.
    if (! file.replaceWithData (png.getData(), png.getSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFileName() << ": " << image.getWidth() << " x " << image.getHeight()
              << ", " << png.getSize() << " bytes\n";
    return true;
}
}
