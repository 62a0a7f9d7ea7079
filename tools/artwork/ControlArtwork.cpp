/*
 * Renders the control pictures as vertical filmstrips: each is one tall transparent image with its
 * frames stacked top to bottom, one per knob position or switch state. drawStack handles the
 * layout. It clips and scales the context to one frame at a time and passes the frame index to a
 * drawing lambda, which turns it into a proportion, an on flag or a set of lit heads. The drawing
 * routines work in design units on top of the shared style helpers. The heads picture takes its
 * size and key positions from the editor layout and its frame order from ImageStrip.
 */
#include "ControlArtwork.h"

#include "ArtworkStyle.h"

#include "editor/EditorLayout.h"
#include "editor/ImageStrip.h"

namespace Artwork
{
using namespace juce;

namespace
{
    // Frames per knob strip. Frame i shows proportion i / 127, so the first and last frames sit
    // exactly at the two ends of the sweep.
    constexpr int knobFrames = 128;

    // The knobs are drawn in greys only (their pointer in warm white), which lets their strips
    // be stored as grey + alpha: a quarter of the bytes of colour.
    const Colour pointerWhite (0xffeeeeee);
    // Both knob routines centre on (24, 24) in this 48-unit square.
    constexpr float knobDesignSize = 48.0f;

    /** A stack of frames, each drawn by `drawFrame (g, frame)` in design units of a control of
        `designWidth` wide, the frame being `framePixelsW` x `framePixelsH` pixels. */
    template <typename DrawFrame>
    Image drawStack (int framePixelsW, int framePixelsH, int numFrames, float designWidth, float designHeight,
                     DrawFrame&& drawFrame)
    {
        // The image starts cleared to transparent, so anything a frame does not draw stays
        // see-through.
        Image strip (Image::ARGB, framePixelsW, framePixelsH * numFrames, true);
        Graphics g (strip);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            // The saved state restores clip and transform after each frame, so neither builds up
            // from one frame to the next.
            Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, frame * framePixelsH, framePixelsW, framePixelsH);
            // The translation is applied after the scale, so it is in pixels. With 97-pixel knob
            // frames, frame 3 starts at y = 291 and one design unit is 97 / 48 ≈ 2.02 pixels.
            g.addTransform (AffineTransform::scale ((float) framePixelsW / designWidth, (float) framePixelsH / designHeight)
                                .translated (0.0f, (float) (frame * framePixelsH)));
            drawFrame (g, frame);
        }

        return strip;
    }

    /** A vertical gradient over an area: rows of one colour cost almost nothing in a PNG, so
        the strips' 128 frames stay small, and the light still comes from above. */
    ColourGradient vertical (Colour top, Colour bottom, Rectangle<float> area)
    {
        return ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false);
    }

    /** A turned aluminium disc: lit from above, with a few turned rings and a soft sheen. */
    void spunMetal (Graphics& g, Point<float> c, float radius, Colour light, Colour dark)
    {
        const auto disc = Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);
        g.setGradientFill (vertical (light, dark, disc));
        g.fillEllipse (disc);

        // Faint concentric rings at 30%, 55% and 80% of the radius.
        for (auto r : { 0.3f, 0.55f, 0.8f })
        {
            g.setColour (Colours::black.withAlpha (0.07f));
            g.drawEllipse (Rectangle<float> (radius * r * 2.0f, radius * r * 2.0f).withCentre (c), 0.4f);
        }

        // The sheen is an ellipse over the upper part of the disc: narrowed by 20% of the radius
        // on each side, cut short by 1.1 radii at the bottom, and nudged down slightly.
        const auto sheen = disc.reduced (radius * 0.2f, 0.0f).withTrimmedBottom (radius * 1.1f).translated (0.0f, radius * 0.08f);
        g.setGradientFill (vertical (Colours::white.withAlpha (0.4f), Colours::transparentWhite, sheen));
        g.fillEllipse (sheen);
    }

    /** The large knob: black knurled skirt, spun aluminium cap, cream pointer line. */
    void drawKnob (Graphics& g, double proportion)
    {
        const Point<float> c (24.0f, 24.0f);
        const auto angle = knobAngle (proportion);
        constexpr float skirt = 19.0f, cap = 12.5f;

        // The shadow goes first so the skirt covers its inner part.
        softShadow (g, c, skirt, 0.75f);

        const auto body = Rectangle<float> (skirt * 2.0f, skirt * 2.0f).withCentre (c);
        g.setGradientFill (vertical (Colour (0xff838383), Colour (0xff5c5c5c), body));
        g.fillEllipse (body);

        // Knurling: fine ridges round the edge that turn with the knob.
        constexpr int ridges = 36;
        for (int i = 0; i < ridges; ++i)
        {
            // Ridge angles are offset from the pointer angle, so the ridges rotate with it from
            // frame to frame.
            const auto a = angle + MathConstants<float>::twoPi * (float) i / (float) ridges;
            // JUCE angles run clockwise from straight up. lit therefore reaches 1 for ridges at
            // the upper left (a = −π/4) and 0 at the lower right, matching light from the top
            // left.
            const auto lit = 0.5f + 0.5f * std::cos (a + MathConstants<float>::pi * 0.25f);
            g.setColour (Colours::white.withAlpha (0.05f + 0.16f * lit));
            g.drawLine (Line<float> (c.getPointOnCircumference (skirt - 2.6f, a), c.getPointOnCircumference (skirt - 0.4f, a)), 0.5f);
        }

        g.setColour (Colours::black);
        g.drawEllipse (body, 0.6f);

        // The cap's bevel, then the cap.
        const auto bevel = Rectangle<float> ((cap + 1.2f) * 2.0f, (cap + 1.2f) * 2.0f).withCentre (c);
        g.setGradientFill (vertical (Colour (0xff5e5e5e), Colour (0xff9c9c9c), bevel));
        g.fillEllipse (bevel);
        spunMetal (g, c, cap, Colour (0xffededed), Colour (0xffa5a5a5));

        // Pointer: a cream line on the skirt and a dark groove across the cap's edge.
        g.setColour (Colours::black.withAlpha (0.5f));
        // This dark line is wider than the cream one and extended 0.3 units at its start, so it
        // shows as an outline around the pointer.
        g.drawLine (Line<float> (c.getPointOnCircumference (cap + 1.6f, angle), c.getPointOnCircumference (skirt - 1.0f, angle)).withShortenedStart (-0.3f), 2.6f);
        g.setColour (pointerWhite);
        g.drawLine (Line<float> (c.getPointOnCircumference (cap + 1.8f, angle), c.getPointOnCircumference (skirt - 1.2f, angle)), 1.8f);
        g.setColour (Colour (0xff707070).withAlpha (0.85f));
        // The groove runs from 45% of the cap radius to 0.8 units inside its edge.
        g.drawLine (Line<float> (c.getPointOnCircumference (cap * 0.45f, angle), c.getPointOnCircumference (cap - 0.8f, angle)), 1.1f);
    }

    /** The small knob: a dark fluted body with an aluminium face and a dark pointer line. */
    void drawLittleKnob (Graphics& g, double proportion)
    {
        const Point<float> c (24.0f, 24.0f);
        const auto angle = knobAngle (proportion);
        constexpr float body = 16.5f, face = 11.5f;

        softShadow (g, c, body, 0.7f);

        const auto outline = Rectangle<float> (body * 2.0f, body * 2.0f).withCentre (c);
        g.setGradientFill (vertical (Colour (0xff8d8d8d), Colour (0xff616161), outline));
        g.fillEllipse (outline);

        // Flutes: shallow grooves round the body that turn with the knob.
        constexpr int flutes = 18;
        for (int i = 0; i < flutes; ++i)
        {
            // The half step offsets the flutes so that none is centred on the pointer's angle.
            const auto a = angle + MathConstants<float>::twoPi * ((float) i + 0.5f) / (float) flutes;
            const auto lit = 0.5f + 0.5f * std::cos (a + MathConstants<float>::pi * 0.25f);
            // Flutes away from the light are darker, with alpha ranging from 0.35 at the lit upper
            // left to 0.55 opposite.
            g.setColour (Colours::black.withAlpha (0.35f + 0.2f * (1.0f - lit)));
            g.fillEllipse (Rectangle<float> (2.0f, 2.0f).withCentre (c.getPointOnCircumference (body - 0.9f, a)));
        }

        g.setColour (Colours::black.withAlpha (0.9f));
        g.drawEllipse (outline, 0.5f);

        spunMetal (g, c, face, Colour (0xffe7e7e7), Colour (0xffadadad));
        g.setColour (Colours::black.withAlpha (0.45f));
        g.drawEllipse (Rectangle<float> (face * 2.0f, face * 2.0f).withCentre (c), 0.5f);

        // The pointer: a dark line on the face and a cream dot on the body.
        g.setColour (Colour (0xff696969));
        g.drawLine (Line<float> (c.getPointOnCircumference (face * 0.3f, angle), c.getPointOnCircumference (face - 1.3f, angle)), 1.6f);
        g.setColour (pointerWhite);
        g.fillEllipse (Rectangle<float> (2.2f, 2.2f).withCentre (c.getPointOnCircumference (face + 2.6f, angle)));
    }

    /** A chrome bat-handle lever on a hex nut with a jewel lamp above; the lever points up when on. */
    void drawLeverSwitch (Graphics& g, bool on)
    {
        const Point<float> pivot (23.0f, 25.0f);

        // Jewel lamp.
        const Point<float> lamp (23.0f, 6.0f);
        g.setColour (Colour (0xff121110));
        g.fillEllipse (Rectangle<float> (7.5f, 7.5f).withCentre (lamp));
        // When off, the lens is a fixed dim colour. When on, it uses amber with a stronger
        // highlight, plus the halo drawn below.
        const auto lens = on ? Palette::amber : Colour (0xff4a2a12);
        g.setGradientFill (ColourGradient (lens.brighter (on ? 0.8f : 0.2f), lamp.x - 1.0f, lamp.y - 1.2f,
                                           lens.darker (0.4f), lamp.x + 2.5f, lamp.y + 2.5f, true));
        g.fillEllipse (Rectangle<float> (5.2f, 5.2f).withCentre (lamp));
        if (on)
        {
            g.setGradientFill (ColourGradient (Palette::amber.withAlpha (0.45f), lamp.x, lamp.y,
                                               Palette::amber.withAlpha (0.0f), lamp.x + 6.0f, lamp.y, true));
            g.fillEllipse (Rectangle<float> (12.0f, 12.0f).withCentre (lamp));
        }

        // Nut and washer.
        softShadow (g, pivot, 10.0f, 0.7f);
        const auto washer = Rectangle<float> (20.0f, 20.0f).withCentre (pivot);
        g.setGradientFill (ColourGradient (Colour (0xffdad7d0), washer.getX(), washer.getY(), Colour (0xff55524c),
                                           washer.getRight(), washer.getBottom(), false));
        g.fillEllipse (washer);
        Path hex;
        // The hexagon has a radius of 7.5 units, so it sits inside the 10-unit washer.
        hex.addPolygon (pivot, 6, 7.5f, 0.0f);
        g.setGradientFill (ColourGradient (Colour (0xfff0eee8), pivot.x - 6.0f, pivot.y - 6.0f, Colour (0xff6b6862),
                                           pivot.x + 6.0f, pivot.y + 6.0f, false));
        g.fillPath (hex);
        g.setColour (Colours::black.withAlpha (0.45f));
        g.strokePath (hex, PathStrokeType (0.4f));

        // The lever, foreshortened: a tapered shaft ending in a rounded tip.
        const auto direction = on ? -1.0f : 1.0f;
        const Point<float> tip (pivot.x, pivot.y + direction * 15.0f);
        Path lever;
        lever.startNewSubPath (pivot.x - 2.2f, pivot.y);
        lever.lineTo (tip.x - 3.0f, tip.y);
        lever.lineTo (tip.x + 3.0f, tip.y);
        lever.lineTo (pivot.x + 2.2f, pivot.y);
        lever.closeSubPath();
        g.setColour (Colours::black.withAlpha (0.35f));
        // The shadow is the same path offset down and right, drawn before the chrome.
        g.fillPath (lever, AffineTransform::translation (1.2f, 1.8f));
        // The chrome gradient runs horizontally across the shaft's width. Its bright stop at 35%
        // falls left of the centre line.
        ColourGradient chrome (Colour (0xff6a6862), pivot.x - 3.0f, 0.0f, Colour (0xff4a4843), pivot.x + 3.0f, 0.0f, false);
        chrome.addColour (0.35, Colour (0xfff8f7f3));
        g.setGradientFill (chrome);
        g.fillPath (lever);

        const auto knobTip = Rectangle<float> (7.0f, 7.0f).withCentre (tip);
        g.setColour (Colours::black.withAlpha (0.35f));
        g.fillEllipse (knobTip.translated (1.0f, 1.5f));
        g.setGradientFill (ColourGradient (Colours::white, knobTip.getX() + 1.5f, knobTip.getY() + 1.5f, Colour (0xff6d6a64),
                                           knobTip.getRight(), knobTip.getBottom(), true));
        g.fillEllipse (knobTip);
    }

    /** A round illuminated push button: a dark red lens when off, glowing red-amber when on. */
    void drawPowerButton (Graphics& g, bool on)
    {
        const Point<float> c (25.0f, 24.0f);
        softShadow (g, c, 20.0f, 0.8f);

        const auto bezel = Rectangle<float> (40.0f, 40.0f).withCentre (c);
        g.setGradientFill (ColourGradient (Colour (0xffe9e6df), bezel.getX(), bezel.getY(), Colour (0xff4c4944),
                                           bezel.getRight(), bezel.getBottom(), false));
        g.fillEllipse (bezel);
        g.setColour (Colours::black.withAlpha (0.6f));
        g.drawEllipse (bezel, 0.5f);

        const auto well = Rectangle<float> (31.0f, 31.0f).withCentre (c);
        g.setColour (Colour (0xff0d0c0b));
        g.fillEllipse (well);

        // When on, the lens drops 0.4 units so it looks pressed in.
        const auto lens = well.reduced (2.0f).translated (0.0f, on ? 0.4f : 0.0f);
        const auto body = on ? Colour (0xffe8401c) : Colour (0xff4a1410);
        const auto core = on ? Colour (0xffffc060) : Colour (0xff6e2118);
        g.setGradientFill (ColourGradient (core, c.x - 3.0f, c.y - 4.0f, body.darker (on ? 0.1f : 0.5f), lens.getRight(),
                                           lens.getBottom(), true));
        g.fillEllipse (lens);

        if (on)
        {
            ColourGradient glow (Colour (0xffff7a30).withAlpha (0.55f), c.x, c.y, Colour (0xffff7a30).withAlpha (0.0f),
                                 c.x + 25.0f, c.y, true);
            g.setGradientFill (glow);
            g.fillEllipse (Rectangle<float> (50.0f, 50.0f).withCentre (c));
        }

        // The lens's reflection and its power mark.
        g.setColour (Colours::white.withAlpha (on ? 0.35f : 0.18f));
        g.fillEllipse (Rectangle<float> (12.0f, 6.0f).withCentre (c.translated (-4.0f, -8.5f)));

        Path mark;
        // The arc leaves a 0.6-radian gap on each side of straight up; the vertical stroke passes
        // through that gap.
        mark.addCentredArc (c.x, c.y + 0.5f, 6.5f, 6.5f, 0.0f, 0.6f, MathConstants<float>::twoPi - 0.6f, true);
        mark.startNewSubPath (c.x, c.y - 7.5f);
        mark.lineTo (c.x, c.y - 0.5f);
        g.setColour (on ? Colour (0xfffff2dc).withAlpha (0.9f) : Colour (0xff2a0d0a).withAlpha (0.9f));
        g.strokePath (mark, PathStrokeType (1.8f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    /** One of the three head keys of the heads picture, lit amber when the head is on. */
    void drawHeadKey (Graphics& g, Rectangle<float> key, int number, bool on)
    {
        g.setColour (Colours::black.withAlpha (0.55f));
        // The offset dark copy is the key's drop shadow, drawn under the key body.
        g.fillRoundedRectangle (key.translated (0.8f, 1.4f), 3.0f);
        g.setColour (Colour (0xff0d0c0b));
        g.fillRoundedRectangle (key, 3.0f);

        const auto face = key.reduced (2.0f);
        const auto lit = on ? Colour (0xffffa640) : Colour (0xff3a2c1e);
        g.setGradientFill (ColourGradient (lit.brighter (on ? 0.5f : 0.15f), 0.0f, face.getY(), lit.darker (on ? 0.25f : 0.3f),
                                           0.0f, face.getBottom(), false));
        g.fillRoundedRectangle (face, 2.0f);

        if (on)
        {
            ColourGradient glow (Colour (0xffffb050).withAlpha (0.35f), face.getCentreX(), face.getCentreY(),
                                 Colour (0xffffb050).withAlpha (0.0f), face.getRight() + 4.0f, face.getCentreY(), true);
            g.setGradientFill (glow);
            // The glow fills the key expanded by 3 units, so it spills past the key's edges.
            g.fillRoundedRectangle (key.expanded (3.0f), 6.0f);
        }

        g.setColour (Colours::white.withAlpha (on ? 0.4f : 0.12f));
        g.drawLine (face.getX() + 2.0f, face.getY() + 0.6f, face.getRight() - 2.0f, face.getY() + 0.6f, 0.6f);

        g.setFont (captionFont (15.0f));
        g.setColour (on ? Colour (0xff3a1a04) : Colour (0xff8a7a62));
        // The number is drawn dark on a lit key and pale on an unlit one.
        g.drawText (String (number), face, Justification::centred, false);
    }

    /** The tape path under the keys: the tape across three heads, a head glowing when on. */
    void drawTapePath (Graphics& g, Rectangle<float> area, const bool on[3], const float headX[3])
    {
        const auto tapeY = area.getY() + 14.0f;

        for (int i = 0; i < 3; ++i)
        {
            // Each head is centred on its key's x, so headX must be in the same local units as
            // area.
            const auto head = Rectangle<float> (26.0f, 22.0f).withCentre ({ headX[i], tapeY + 11.0f });
            g.setColour (Colours::black.withAlpha (0.5f));
            g.fillRoundedRectangle (head.translated (1.0f, 1.5f), 4.0f);
            g.setGradientFill (ColourGradient (Colour (0xffcfccc5), head.getX(), head.getY(), Colour (0xff5d5a55),
                                               head.getRight(), head.getBottom(), false));
            g.fillRoundedRectangle (head, 4.0f);
            g.setColour (Colour (0xff2b2926));
            // A dark mark near the top of the head, on its centre line.
            g.fillRect (Rectangle<float> (1.2f, 6.0f).withCentre ({ headX[i], head.getY() + 4.0f }));

            if (on[i])
            {
                ColourGradient glow (Colour (0xffffa640).withAlpha (0.5f), headX[i], tapeY, Colour (0xffffa640).withAlpha (0.0f),
                                     headX[i] + 16.0f, tapeY, true);
                g.setGradientFill (glow);
                g.fillEllipse (Rectangle<float> (32.0f, 18.0f).withCentre ({ headX[i], tapeY }));
            }
        }

        // Guide rollers and the tape itself.
        for (auto x : { area.getX() + 14.0f, area.getRight() - 14.0f })
        {
            // The rollers sit 14 units in from each end of the area, where the tape starts and
            // ends.
            const auto roller = Rectangle<float> (14.0f, 14.0f).withCentre ({ x, tapeY + 7.0f });
            g.setGradientFill (ColourGradient (Colour (0xffe0ddd6), roller.getX(), roller.getY(), Colour (0xff504d48),
                                               roller.getRight(), roller.getBottom(), false));
            g.fillEllipse (roller);
            g.setColour (Colour (0xff1a1918));
            g.fillEllipse (roller.reduced (5.0f));
        }

        g.setColour (Colour (0xff4a2e1c));
        // The tape runs between the roller centres and is 2.4 units thick, with a lighter 0.6-unit
        // strip along its top edge.
        g.fillRect (area.getX() + 14.0f, tapeY - 1.2f, area.getWidth() - 28.0f, 2.4f);
        g.setColour (Colour (0xff8a5c3a).withAlpha (0.6f));
        g.fillRect (area.getX() + 14.0f, tapeY - 1.2f, area.getWidth() - 28.0f, 0.6f);
    }

    /** One frame of the heads picture, in the design units of its 293 x 115 rectangle. */
    void drawTapsFrame (Graphics& g, HeadsOn heads)
    {
        // The Taps rectangle fixes the frame's design size, and its origin is what the hotspots
        // are measured against below.
        const auto& taps = EditorLayout::find ("Taps").bounds;
        const Rectangle<float> area (0.0f, 0.0f, taps.getWidth(), taps.getHeight());

        recess (g, area.reduced (1.0f), 6.0f, Colour (0xff171615), Colour (0xff22201e));

        const bool on[3] = { heads.head1, heads.head2, heads.head3 };
        float keyCentreX[3] {};
        const char* const hotspots[3] = { "HEAD_1_ACTIVE", "HEAD_2_ACTIVE", "HEAD_3_ACTIVE" };

        for (int i = 0; i < 3; ++i)
        {
            // Hotspot bounds are in editor coordinates; subtracting the Taps origin moves them
            // into this frame's local units.
            const auto key = EditorLayout::find (hotspots[i]).bounds.translated (-taps.getX(), -taps.getY());
            // The key art is inset 4 units sideways and 3 vertically from its hotspot, while the
            // full hotspot centre is kept for the tape heads and labels.
            drawHeadKey (g, key.reduced (4.0f, 3.0f), i + 1, on[i]);
            keyCentreX[i] = key.getCentreX();
        }

        printText (g, "PLAYBACK HEADS", { 0.0f, 3.0f, area.getWidth(), 9.0f }, 6.5f, Palette::printDim);
        // The tape path spans the frame 18 units in from each side, starting 60 units down, so it
        // lies below the keys.
        drawTapePath (g, { 18.0f, 60.0f, area.getWidth() - 36.0f, 45.0f }, on, keyCentreX);
        // Head numbers sit below the tape, each in a 20-unit box centred on its key.
        for (int i = 0; i < 3; ++i)
            printText (g, String (i + 1), { keyCentreX[i] - 10.0f, 98.0f, 20.0f, 9.0f }, 6.5f, Palette::printDim);
    }
}

Image drawKnobStrip()
{
    // The 48-unit design maps onto 97-pixel frames, about twice the design size.
    return drawStack (97, 97, knobFrames, knobDesignSize, knobDesignSize, [] (Graphics& g, int frame)
    {
        drawKnob (g, (double) frame / (knobFrames - 1));
    });
}

Image drawLittleKnobStrip()
{
    return drawStack (98, 98, knobFrames, knobDesignSize, knobDesignSize, [] (Graphics& g, int frame)
    {
        drawLittleKnob (g, (double) frame / (knobFrames - 1));
    });
}

Image drawSwitchPicture()
{
    // Frame 0 is off and frame 1 is on; the 92 x 120 pixel frames are twice the 46 x 60 design.
    return drawStack (92, 120, 2, 46.0f, 60.0f, [] (Graphics& g, int frame) { drawLeverSwitch (g, frame == 1); });
}

Image drawPowerPicture()
{
    // As with the switch, frame 0 is off and frame 1 on, with the 50 x 51 design scaled onto 101 x
    // 103 pixel frames.
    return drawStack (101, 103, 2, 50.0f, 51.0f, [] (Graphics& g, int frame) { drawPowerButton (g, frame == 1); });
}

HeadsOn headsOnInTapsFrame (int frame)
{
    // Each code packs head 1 into the hundreds digit, head 2 into the tens and head 3 into the
    // units, so 101 means heads 1 and 3 are on. The eight codes cover every combination; the one
    // that ImageStrip places at this frame is turned back into flags.
    for (int code : { 0, 1, 10, 100, 111, 11, 110, 101 })
        if (ImageStrip::tapsFrame (code) == frame)
            return { code / 100 == 1, (code / 10) % 10 == 1, code % 10 == 1 };

    // A frame that no code maps to gets a default HeadsOn.
    return {};
}

Image drawTapsPicture()
{
    const auto& taps = EditorLayout::find ("Taps").bounds;
    // Eight frames, one per combination of heads. The transform maps the Taps rectangle's width
    // and height onto each 586 x 230 pixel frame.
    return drawStack (586, 230, 8, taps.getWidth(), taps.getHeight(), [] (Graphics& g, int frame)
    {
        drawTapsFrame (g, headsOnInTapsFrame (frame));
    });
}
}
