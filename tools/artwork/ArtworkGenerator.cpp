// Draws every picture of the editor with JUCE's graphics and writes them as PNG files, and the
// two vector shapes in the path format juce::Path::loadPathFromStream reads:
//   vu_in.png, vu_out.png, led.png     the meters' strips (this file)
//   background.png and the panels       FaceArtwork.cpp
//   knob.png, little_knob.png, switch.png, power.png, taps.png    ControlArtwork.cpp
//   logo.path, update_icon.path         VectorShapes.cpp
// The VU dial marks sit where the meter's needle curve puts each level, so the needle drawn in
// frame VUMeterScale::needleFrameForDecibels (d) points at the mark for d.
//
// Usage: drift_owl_artwork <resources folder> [<previews folder>]
// With a previews folder, also reads the written pictures back and writes contact-sheet.png
// (every picture, frame, face and glyph), face.png (the main view at 850 x 663 with every
// control at its default) and face-sections.png (the four sections open in turn).

#include "ArtworkStyle.h"
#include "ControlArtwork.h"
#include "FaceArtwork.h"
#include "Previews.h"
#include "VectorShapes.h"

#include "visualisation/VUMeterScale.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
using namespace juce;

const Colour bezelColour (0xff1c1a18);
const Colour bezelEdge (0xff3a3632);
const Colour faceTop (0xfff4e8c8);
const Colour faceBottom (0xffe6d5ab);
const Colour inkColour (0xff2a241e);
const Colour redColour (0xffc8321e);
const Colour needleColour (0xff161412);
const Colour plateColour (0xff2b2724);
const Colour plateEdge (0xff4a443e);

Font dialFont (float height, bool bold)
{
    Font f ("DejaVu Sans Condensed", height, bold ? Font::bold : Font::plain);
    return f;
}

/** The dial's geometry for one frame size. */
struct Dial
{
    explicit Dial (Rectangle<float> frameArea)
        : bounds (frameArea),
          face (frameArea.reduced (4.0f)),
          pivot (frameArea.getCentreX(), frameArea.getBottom() - 26.0f),
          scaleRadius (pivot.y - frameArea.getY() - 54.0f)
    {
    }

    /** The needle's angle from the vertical (radians, clockwise) at a position in frames. */
    static float angleAt (double framePosition)
    {
        constexpr double sweep = degreesToRadians (42.0);
        return (float) (-0.5 * sweep + sweep * framePosition / (double) VUMeterScale::lastFrame);
    }

    Point<float> pointAt (double framePosition, float radius) const
    {
        return pivot.getPointOnCircumference (radius, angleAt (framePosition));
    }

    Rectangle<float> bounds, face;
    Point<float> pivot;
    float scaleRadius;
};

void drawScaleArc (Graphics& g, const Dial& d, double from, double to, float radius, float thickness)
{
    Path arc;
    arc.addCentredArc (d.pivot.x, d.pivot.y, radius, radius, 0.0f, Dial::angleAt (from), Dial::angleAt (to), true);
    g.strokePath (arc, PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::butt));
}

void drawTick (Graphics& g, const Dial& d, double position, float inner, float outer, float thickness)
{
    g.drawLine (Line<float> (d.pointAt (position, inner), d.pointAt (position, outer)), thickness);
}

/** Everything of a dial but the needle and the cover plate: the same in every frame. */
void drawDialFace (Graphics& g, const Dial& d)
{
    g.setColour (bezelColour);
    g.fillRoundedRectangle (d.bounds, 7.0f);
    g.setColour (bezelEdge);
    g.drawRoundedRectangle (d.bounds.reduced (0.5f), 7.0f, 1.0f);

    g.setGradientFill (ColourGradient (faceTop, 0.0f, d.face.getY(), faceBottom, 0.0f, d.face.getBottom(), false));
    g.fillRoundedRectangle (d.face, 4.0f);

    const auto r = d.scaleRadius;
    const auto zero = VUMeterScale::needlePosition (0.0);
    const auto top = VUMeterScale::needlePosition (3.0);

    // The scale line, black up to 0 dB, then the red band of the overload range.
    g.setColour (inkColour);
    drawScaleArc (g, d, 0.0, zero, r, 1.2f);
    g.setColour (redColour);
    drawScaleArc (g, d, zero, top, r, 1.2f);
    drawScaleArc (g, d, zero, top, r - 3.5f, 5.0f);

    // Minor marks between the labelled levels.
    for (auto db : { -15.0, -9.0, -8.0, -6.0, -4.0, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5 })
    {
        g.setColour (db < 0.0 ? inkColour : redColour);
        drawTick (g, d, VUMeterScale::needlePosition (db), r, r + 3.5f, 0.9f);
    }

    // Major marks with their labels above the scale.
    struct Mark { double db; const char* text; };
    const Mark marks[] = { { -20, "20" }, { -10, "10" }, { -7, "7" }, { -5, "5" }, { -3, "3" },
                           { -2, "2" }, { -1, "1" }, { 0, "0" }, { 1, "1" }, { 2, "2" }, { 3, "3" } };

    g.setFont (dialFont (9.5f, true));

    for (const auto& m : marks)
    {
        const auto position = VUMeterScale::needlePosition (m.db);
        const auto colour = m.db > 0.0 ? redColour : inkColour;
        g.setColour (colour);
        drawTick (g, d, position, r - (m.db >= 0.0 ? 7.0f : 4.0f), r + 6.0f, 1.3f);

        const auto centre = d.pointAt (position, r + 13.0f);
        g.drawText (m.text, Rectangle<float> (16.0f, 11.0f).withCentre (centre), Justification::centred, false);
    }

    // Minus and plus signs at the ends of the scale.
    const auto minus = d.pointAt (4.0, r - 14.0f);
    g.setColour (inkColour);
    g.fillRect (Rectangle<float> (6.0f, 1.6f).withCentre (minus));
    const auto plus = d.pointAt (VUMeterScale::lastFrame - 4.0, r - 15.0f);
    g.setColour (redColour);
    g.fillRect (Rectangle<float> (6.0f, 1.6f).withCentre (plus));
    g.fillRect (Rectangle<float> (1.6f, 6.0f).withCentre (plus));

    g.setColour (inkColour);
    g.setFont (Font ("DejaVu Serif", 21.0f, Font::bold));
    g.drawText ("VU", Rectangle<float> (d.face.getX(), d.pivot.y - r * 0.6f - 13.0f, d.face.getWidth(), 26.0f),
                Justification::centred, false);
}

void drawNeedle (Graphics& g, const Dial& d, double framePosition)
{
    const auto tip = d.pointAt (framePosition, d.scaleRadius + 7.0f);

    g.setColour (Colours::black.withAlpha (0.16f));
    g.drawLine (Line<float> (d.pivot.translated (2.0f, 1.0f), tip.translated (2.0f, 1.0f)), 1.6f);
    g.setColour (needleColour);
    g.drawLine (Line<float> (d.pivot, tip), 1.4f);
}

/** The plate that hides the needle's pivot. */
void drawCoverPlate (Graphics& g, const Dial& d)
{
    const auto left = d.face.getX();
    const auto right = d.face.getRight();
    const auto bottom = d.face.getBottom();
    const auto shoulder = d.pivot.y - 4.0f;

    Path plate;
    plate.startNewSubPath (left, shoulder);
    plate.quadraticTo (d.pivot.x, d.pivot.y - 30.0f, right, shoulder);
    plate.lineTo (right, bottom - 4.0f);
    plate.quadraticTo (right, bottom, right - 4.0f, bottom);
    plate.lineTo (left + 4.0f, bottom);
    plate.quadraticTo (left, bottom, left, bottom - 4.0f);
    plate.closeSubPath();

    g.setColour (plateColour);
    g.fillPath (plate);

    Path edge;
    edge.startNewSubPath (left, shoulder);
    edge.quadraticTo (d.pivot.x, d.pivot.y - 30.0f, right, shoulder);
    g.setColour (plateEdge);
    g.strokePath (edge, PathStrokeType (1.0f));
}

Image drawDialStrip (int frameWidth, int frameHeight)
{
    Image strip (Image::ARGB, frameWidth * VUMeterScale::numFrames, frameHeight, true);
    Graphics g (strip);

    for (int frame = 0; frame < VUMeterScale::numFrames; ++frame)
    {
        Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (frame * frameWidth, 0, frameWidth, frameHeight);

        const Dial dial (Rectangle<int> (frame * frameWidth, 0, frameWidth, frameHeight).toFloat());
        drawDialFace (g, dial);
        drawNeedle (g, dial, (double) frame);
        drawCoverPlate (g, dial);
    }

    return strip;
}

/** A round amber lamp in a dark bezel, lit by brightness 0 .. 1. */
void drawLight (Graphics& g, Rectangle<float> area, float brightness)
{
    const auto centre = area.getCentre();
    const Colour unlit (0xff3b1d0e);
    const Colour lit (0xffff9428);
    const Colour hot (0xfffff0c0);

    g.setColour (Colour (0xff151312));
    g.fillEllipse (Rectangle<float> (17.0f, 17.0f).withCentre (centre));
    g.setColour (Colour (0xff4a4440));
    g.drawEllipse (Rectangle<float> (16.0f, 16.0f).withCentre (centre), 1.0f);

    const auto lens = unlit.interpolatedWith (lit, brightness);
    const auto core = lens.interpolatedWith (hot, brightness * brightness);
    ColourGradient fill (core, centre.x - 1.0f, centre.y - 1.5f, lens, centre.x + 6.0f, centre.y + 6.0f, true);
    g.setGradientFill (fill);
    g.fillEllipse (Rectangle<float> (12.0f, 12.0f).withCentre (centre));

    // The glow spreads over the bezel as the lamp lights up.
    if (brightness > 0.0f)
    {
        ColourGradient glow (lit.withAlpha (0.55f * brightness), centre.x, centre.y,
                             lit.withAlpha (0.0f), centre.x + 10.5f, centre.y, true);
        glow.addColour (0.55, lit.withAlpha (0.45f * brightness));
        g.setGradientFill (glow);
        g.fillEllipse (Rectangle<float> (21.0f, 21.0f).withCentre (centre));
    }

    // A small highlight on the lens.
    g.setColour (Colours::white.withAlpha (0.18f + 0.2f * brightness));
    g.fillEllipse (Rectangle<float> (3.5f, 2.5f).withCentre (centre.translated (-2.0f, -3.0f)));
}

Image drawLightStrip()
{
    constexpr int size = 21;
    Image strip (Image::ARGB, size, size * VUMeterScale::numFrames, true);
    Graphics g (strip);

    for (int frame = 0; frame < VUMeterScale::numFrames; ++frame)
        drawLight (g, Rectangle<int> (0, frame * size, size, size).toFloat(),
                   (float) frame / (float) VUMeterScale::lastFrame);

    return strip;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: drift_owl_artwork <resources folder> [<previews folder>]\n";
        return 2;
    }

    ScopedJuceInitialiser_GUI juce;
    const auto folder = File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    const auto write = [&folder] (const Image& image, const char* name) { return Artwork::writePng (image, folder.getChildFile (name)); };

    const auto commonFace = Artwork::drawCommonFace();
    auto ok = write (drawDialStrip (127, 215), "vu_in.png")
           && write (drawDialStrip (130, 212), "vu_out.png")
           && write (drawLightStrip(), "led.png")
           && write (Artwork::drawBackground (commonFace), "background.png")
           && write (Artwork::drawMainBackground (commonFace), "main_background.png")
           && write (Artwork::drawHeadsBackground (commonFace), "heads_background.png")
           && write (Artwork::drawTapeBackground (commonFace), "tape_background.png")
           && write (Artwork::drawMotorBackground (commonFace), "motor_background.png")
           && write (Artwork::drawKnobStrip(), "knob.png")
           && write (Artwork::drawLittleKnobStrip(), "little_knob.png")
           && write (Artwork::drawSwitchPicture(), "switch.png")
           && write (Artwork::drawPowerPicture(), "power.png")
           && write (Artwork::drawTapsPicture(), "taps.png")
           && Artwork::writePath (Artwork::makeLogo(), folder.getChildFile ("logo.path"))
           && Artwork::writePath (Artwork::makeUpdateIcon(), folder.getChildFile ("update_icon.path"));

    if (ok && argc == 3)
    {
        const auto previews = File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        previews.createDirectory();
        ok = Artwork::writePreviews (folder, previews);
    }

    return ok ? 0 : 1;
}
