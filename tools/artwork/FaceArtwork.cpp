/*
 * Paints the editor's chassis face and the section panels cut from it. Everything is drawn in
 * design units and scaled by the picture scale. drawCommonFace draws the layers shared by every
 * view onto one full-size opaque image. drawBackground copies that image and adds the output
 * section's prints. Each of the other four functions cuts a strip out of the common face at its
 * named layout rectangle, moves the context back into design units and draws its section's prints
 * on top. Every position comes from EditorLayout's named rectangles, so the common face must be
 * drawn first and passed to every other function.
 */
#include "FaceArtwork.h"

#include "ArtworkStyle.h"
#include "VectorShapes.h"

#include "editor/EditorLayout.h"

namespace Artwork
{
using namespace juce;
using EditorLayout::Kind;
using EditorLayout::Section;

namespace
{
    // Pixels per design unit. Every picture is the design size times this factor, and cutPanel and
    // toDesignUnits use it to convert between the two.
    constexpr float scale = (float) EditorLayout::pictureScale;
    // The whole editor in design units; the common face image is this rectangle scaled by scale.
    const Rectangle<float> designArea (0.0f, 0.0f, (float) EditorLayout::designWidth, (float) EditorLayout::designHeight);
    // The dark well behind the sections' panels, in design units; the reels and the heads' row
    // rules are placed relative to it.
    const Rectangle<float> sectionWindow (40.0f, 164.0f, 770.0f, 282.0f);
    const Rectangle<float> presetPlate (224.0f, 54.0f, 398.0f, 41.0f);

    // Font heights in design units: captionHeight for knob, switch and meter names, headingHeight
    // for group headings, light names and POWER.
    constexpr float captionHeight = 6.8f, headingHeight = 7.2f;

    // Every placement in this file goes through this lookup, so captions move with their controls
    // when the layout changes.
    Rectangle<float> placeOf (const char* name)  { return EditorLayout::find (name).bounds; }

    //==============================================================================
    // Captions and scales, placed from the controls' rectangles.

    /** The scale round a knob: eleven marks over the pointer's 300 degrees, the ends and the
        middle longer. */
    void knobScale (Graphics& g, Rectangle<float> knob)
    {
        const auto c = knob.getCentre();
        constexpr int marks = 11;

        for (int i = 0; i < marks; ++i)
        {
            // i / 10 runs from 0 to 1 in tenths, so the marks fall where knobAngle puts the
            // pointer at minimum, each tenth and maximum.
            const auto angle = knobAngle ((double) i / (marks - 1));
            // With 11 marks, indices 0, 10 and 5 (11 / 2 in integer division) are the major ones:
            // both ends and the middle.
            const auto major = i == 0 || i == marks - 1 || i == marks / 2;
            // Ticks start 20.6 units from the knob's centre; major ones reach 23.6 and minor ones
            // 22.6, and major ones are also brighter and thicker.
            const auto inner = 20.6f, outer = major ? 23.6f : 22.6f;
            g.setColour (Palette::print.withAlpha (major ? 0.9f : 0.6f));
            g.drawLine (Line<float> (c.getPointOnCircumference (inner, angle), c.getPointOnCircumference (outer, angle)),
                        major ? 0.9f : 0.6f);
        }
    }

    /** A knob's scale and its name under it. */
    void knobCaption (Graphics& g, const char* id, const String& text)
    {
        const auto knob = placeOf (id);
        knobScale (g, knob);
        // The text box is 28 units wider than the knob, 14 on each side, so names wider than the
        // knob stay centred under it; it starts 1.5 below the knob.
        printText (g, text, { knob.getX() - 14.0f, knob.getBottom() + 1.5f, knob.getWidth() + 28.0f, 8.0f }, captionHeight);
    }

    /** A switch's name in the free band under its lever, inside its rectangle, on the line of
        the names of knobs beside it. */
    void switchCaption (Graphics& g, const char* id, const String& text)
    {
        const auto sw = placeOf (id);
        // The box starts 52 units below the switch rectangle's top and is widened 12 on each side,
        // so long names such as AUTO MUTE fit.
        printText (g, text, { sw.getX() - 12.0f, sw.getY() + 52.0f, sw.getWidth() + 24.0f, 8.0f }, captionHeight);
    }

    /** A group's heading: dim text between two rules, across the group's width. */
    void groupHeading (Graphics& g, const String& text, float left, float right, float y)
    {
        const auto font = captionFont (headingHeight).withExtraKerningFactor (0.14f);
        // The gap left in the rules is the printed text width plus 10, leaving 5 units clear on
        // each side of the text.
        const auto textWidth = font.getStringWidthFloat (text) + 10.0f;
        const auto middle = (left + right) * 0.5f;
        // The rules sit 4 units below the top of the 8-unit text box, about the text's middle
        // line.
        const auto ruleY = y + 4.0f;

        g.setColour (Palette::printDim.withAlpha (0.6f));
        // The left rule runs from left to the gap's left edge, and the right rule from the gap's
        // right edge to right. Example: left 100, right 300 and a text width of 50 give middle
        // 200, with rules over 100 to 175 and 225 to 300.
        g.fillRect (Rectangle<float> (left, ruleY, middle - textWidth * 0.5f - left, 0.6f));
        g.fillRect (Rectangle<float> (middle + textWidth * 0.5f, ruleY, right - middle - textWidth * 0.5f, 0.6f));
        printText (g, text, { left, y, right - left, 8.0f }, headingHeight, Palette::printDim);
    }

    /** The name printed beside a light, to its right. */
    void lightCaption (Graphics& g, const char* light, const String& text)
    {
        const auto l = placeOf (light);
        // The box starts 5 units right of the light, is 1 unit taller than the light and centred
        // on it, and holds left-justified text.
        printText (g, text, { l.getRight() + 5.0f, l.getY() - 0.5f, 80.0f, l.getHeight() + 1.0f }, headingHeight,
                   Palette::print, Justification::centredLeft);
    }

    /** A light's bezel printed round its place. */
    void lightBezel (Graphics& g, const char* light)
    {
        const auto l = placeOf (light);
        g.setColour (Colours::black.withAlpha (0.6f));
        // A dark disc 1.2 units larger than the light, offset down and right, makes the shadow; a
        // faint, unshifted ring of the same size is drawn over it.
        g.fillEllipse (l.expanded (1.2f).translated (0.3f, 0.6f));
        g.setColour (Colours::white.withAlpha (0.12f));
        g.drawEllipse (l.expanded (1.2f), 0.5f);
    }

    //==============================================================================
    // The chassis.

    void enamel (Graphics& g)
    {
        // A vertical gradient from the top of the design area to its bottom.
        g.setGradientFill (ColourGradient (Palette::enamelTop, 0.0f, 0.0f, Palette::enamelBottom, 0.0f, designArea.getBottom(), false));
        g.fillRect (designArea);

        // A faint light from the top left over the whole plate.
        ColourGradient light (Colours::white.withAlpha (0.05f), 120.0f, 40.0f, Colours::transparentWhite, 700.0f, 600.0f, true);
        // The final true makes the gradient radial: it is centred at (120, 40) and fully
        // transparent at the distance of (700, 600).
        g.setGradientFill (light);
        g.fillRect (designArea);
    }

    /** The brushed-metal cheeks left and right, with their screws. */
    void cheeks (Graphics& g)
    {
        // Both cheeks are 22 design units wide.
        constexpr float width = 22.0f;

        // x takes two values: 0 for the left cheek and the design width minus 22 for the right
        // cheek.
        for (auto x : { 0.0f, designArea.getWidth() - width })
        {
            const Rectangle<float> cheek (x, 0.0f, width, designArea.getHeight());
            g.setGradientFill (ColourGradient (Palette::aluminiumLight, cheek.getX(), 0.0f, Palette::aluminiumDark, cheek.getRight(), 0.0f, false));
            g.fillRect (cheek);
            brushedGrain (g, cheek, 7 + (int) x, 0.16f);
            g.setColour (Colours::white.withAlpha (0.45f));
            // A 0.6-unit light strip on the left edge and a dark strip on the right edge give each
            // cheek a bevel.
            g.fillRect (cheek.withWidth (0.6f));
            g.setColour (Colours::black.withAlpha (0.55f));
            g.fillRect (cheek.withX (cheek.getRight() - 0.6f).withWidth (0.6f));

            // Two screws per cheek, at y 26 and y 637 on the cheek's centre line.
            for (auto y : { 26.0f, 637.0f })
                screw (g, { cheek.getCentreX(), y }, 4.2f, 0.6f + x * 0.01f);
        }

        // The cheeks throw a shadow on the plate.
        g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.4f), width, 0.0f, Colours::transparentBlack, width + 6.0f, 0.0f, false));
        // Only the left cheek casts this shadow, which fades across the plate from x 22 to x 28.
        g.fillRect (width, 0.0f, 6.0f, designArea.getHeight());
    }

    /** The aluminium plate of the preset bar, with the HQ and erase wells. */
    void presetBar (Graphics& g)
    {
        g.setColour (Colours::black.withAlpha (0.45f));
        // The shadow is drawn first, offset 0.8 right and 1.4 down, so the plate then covers all
        // of it except the lower-right edge.
        g.fillRoundedRectangle (presetPlate.translated (0.8f, 1.4f), 4.0f);
        g.setGradientFill (ColourGradient (Palette::aluminiumLight, 0.0f, presetPlate.getY(), Palette::aluminiumDark, 0.0f, presetPlate.getBottom(), false));
        g.fillRoundedRectangle (presetPlate, 4.0f);
        {
            // The saved state limits the rounded clip to the grain, which keeps the grain inside
            // the plate's corners without clipping anything drawn later.
            Graphics::ScopedSaveState state (g);
            Path clip;
            clip.addRoundedRectangle (presetPlate, 4.0f);
            g.reduceClipRegion (clip);
            brushedGrain (g, presetPlate, 11, 0.14f);
        }
        g.setColour (Colours::white.withAlpha (0.6f));
        // The top highlight is inset 4 units at each end so it stays clear of the rounded corners.
        g.drawLine (presetPlate.getX() + 4.0f, presetPlate.getY() + 0.4f, presetPlate.getRight() - 4.0f, presetPlate.getY() + 0.4f, 0.6f);

        for (auto* id : { "HQ", "ERASE_TAPE" })
        {
            // Each well is recessed at its control's own rectangle, without enlarging it.
            const auto well = placeOf (id);
            recess (g, well, 3.0f, Colour (0xffa8a5a0), Colour (0xffc8c6c1));
        }

        // The preset box's well is 3 units wider and 2.5 taller on each side than the control, so
        // the rim shows around it.
        const auto box = placeOf ("presetBox").expanded (3.0f, 2.5f);
        recess (g, box, 3.0f, Colour (0xffb9b6b0), Colour (0xffd3d1cc));

        recess (g, placeOf ("prefsBox").expanded (2.5f, 2.5f), 2.5f, Colour (0xffb0ada8), Colour (0xffcfccc7));

        // Screws sit 5 units in from each end of the plate, on its centre line.
        for (auto x : { presetPlate.getX() + 5.0f, presetPlate.getRight() - 5.0f })
            screw (g, { x, presetPlate.getCentreY() }, 2.6f, 1.1f);
    }

    /** The maker's badge at the top left and the logo with the product name at the top right. */
    void nameplates (Graphics& g)
    {
        const auto badge = placeOf ("closeHotspot");
        // Both badge lines are placed inside the close hotspot's rectangle: the title 16 units
        // below its top and the subtitle 32 below it.
        printText (g, "HOLLENBY", { badge.getX(), badge.getY() + 16.0f, badge.getWidth(), 14.0f }, 12.0f);
        printText (g, "MAGNETIC ECHO", { badge.getX(), badge.getY() + 32.0f, badge.getWidth(), 9.0f }, 6.2f, Palette::printDim);

        const auto about = placeOf ("aboutHotspot");
        auto logo = makeLogo();
        // The logo path keeps its proportions and is fitted into a 42 x 42 square centred 26 units
        // below the about hotspot's top.
        const auto logoBox = Rectangle<float> (42.0f, 42.0f).withCentre ({ about.getCentreX(), about.getY() + 26.0f });
        logo.applyTransform (logo.getTransformToScaleToFit (logoBox, true));
        g.setColour (Colours::black.withAlpha (0.5f));
        // The shadow copy is drawn first, shifted 0.5 right and 0.9 down, then the logo is drawn
        // over it.
        g.fillPath (logo, AffineTransform::translation (0.5f, 0.9f));
        g.setColour (Palette::print);
        g.fillPath (logo);

        printText (g, "DRIFT OWL", { about.getX(), about.getY() + 50.0f, about.getWidth(), 15.0f }, 14.0f);
        printText (g, "THREE-HEAD TAPE DELAY", { about.getX(), about.getY() + 66.0f, about.getWidth(), 8.0f }, 5.8f, Palette::printDim);
    }

    void tabCaptions (Graphics& g)
    {
        // Each tab switch is captioned like any parameter switch, from its own layout rectangle.
        const std::pair<const char*, const char*> tabs[] = { { "headsTab", "HEADS" }, { "tapeTab", "TAPE" },
                                                             { "motorTab", "MOTOR" }, { "outputTab", "OUTPUT" } };
        for (const auto& [id, text] : tabs)
            switchCaption (g, id, text);
    }

    /** The bezel round the two VU dials and their names. */
    void meterBay (Graphics& g)
    {
        const auto in = placeOf ("inputMeter"), out = placeOf ("outputMeter");
        // The bay covers both dials plus 6 units on each side and 5 above, and reaches 17 below
        // the output dial to hold the names.
        const auto bay = in.getUnion (out).expanded (6.0f, 5.0f).withBottom (out.getBottom() + 17.0f);
        recess (g, bay, 6.0f, Colour (0xff151413), Colour (0xff1e1c1b));

        printText (g, "INPUT", { in.getX(), in.getBottom() + 3.5f, in.getWidth(), 8.0f }, captionHeight);
        printText (g, "OUTPUT", { out.getX(), out.getBottom() + 3.5f, out.getWidth(), 8.0f }, captionHeight);
    }

    /** The large knobs, POWER and the heads' window in the lower part, visible in every view. */
    void lowerDeck (Graphics& g)
    {
        knobCaption (g, "INPUT", "INPUT");
        knobCaption (g, "SUSTAIN", "SUSTAIN");
        knobCaption (g, "MIX", "MIX");
        knobCaption (g, "OUTPUT", "OUTPUT");

        const auto power = placeOf ("POWER");
        // The box is 20 units wider than the button, 10 on each side, and starts 2 below it.
        printText (g, "POWER", { power.getX() - 10.0f, power.getBottom() + 2.0f, power.getWidth() + 20.0f, 8.0f }, headingHeight);

        const auto taps = placeOf ("Taps");
        g.setColour (Colours::black.withAlpha (0.5f));
        // Only the shadow under the heads' window is printed on the face, offset 0.8 right and 1.5
        // down from its rectangle.
        g.fillRoundedRectangle (taps.translated (0.8f, 1.5f), 6.0f);

        // A small line at a fixed position near the bottom left, not tied to any control.
        printText (g, "DRIFT OWL  /  SERIAL 3-0102", { 45.0f, 644.0f, 200.0f, 8.0f }, 5.2f,
                   Palette::printDim.withAlpha (0.7f), Justification::centredLeft);
    }

    // Copies a strip of the common face that starts at the named rectangle's top. The face is
    // drawn shifted up by that top in pixels, so only rows from there down land in the panel.
    // Columns start at the face's left edge, not at the rectangle's x. The height in pixels is
    // passed in rather than taken from the rectangle.
    Image cutPanel (const Image& commonFace, const char* name, int pixelHeight)
    {
        const auto area = placeOf (name);
        Image panel (Image::RGB, (int) (area.getWidth() * scale), pixelHeight, false);
        Graphics g (panel);
        g.drawImageAt (commonFace, 0, -(int) (area.getY() * scale));
        return panel;
    }

    /** A context on a panel picture in the editor's design units. */
    void toDesignUnits (Graphics& g, const char* panelName)
    {
        // Undoes the shift made by cutPanel: the panel's design top is subtracted first and the
        // result is then scaled. Example: on a panel whose top is at design y 100, a heading at y
        // 203 lands on pixel row (203 - 100) * scale.
        g.addTransform (AffineTransform::translation (0.0f, -placeOf (panelName).getY()).scaled (scale));
    }

    //==============================================================================
    // The sections' prints.

    void headsPrints (Graphics& g)
    {
        const char* const lights[3] = { "head1Light", "head2Light", "head3Light" };

        for (int head = 1; head <= 3; ++head)
        {
            // Control IDs are built as HEAD_n_ plus a suffix, for example HEAD_2_VOL for head 2.
            const auto prefix = "HEAD_" + String (head) + "_";
            lightBezel (g, lights[head - 1]);
            lightCaption (g, lights[head - 1], "HEAD " + String (head));
            // The pointer from toRawUTF8 belongs to a temporary String, which lives until the end
            // of the full expression, so it stays valid during the call.
            knobCaption (g, (prefix + "DELAY_TIME").toRawUTF8(), "TIME");
            switchCaption (g, (prefix + "TIME_IS_SYNCED").toRawUTF8(), "SYNC");
            knobCaption (g, (prefix + "VOL").toRawUTF8(), "LEVEL");
            knobCaption (g, (prefix + "PAN").toRawUTF8(), "PAN");
            knobCaption (g, (prefix + "HPF").toRawUTF8(), "LOW CUT");
            knobCaption (g, (prefix + "LPF").toRawUTF8(), "HIGH CUT");

            // A rule between the rows.
            if (head < 3)
            {
                // The rule lies halfway between a point 10 units below this row's level knob and
                // the top of the next row's level knob, moved down 4. Example: a bottom of 250 and
                // a next top of 300 give (260 + 300) / 2 + 4 = 284.
                const auto y = (placeOf ((prefix + "VOL").toRawUTF8()).getBottom() + 10.0f
                                + placeOf (("HEAD_" + String (head + 1) + "_VOL").toRawUTF8()).getY()) * 0.5f + 4.0f;
                g.setColour (Colours::black.withAlpha (0.5f));
                g.fillRect (sectionWindow.getX() + 30.0f, y, sectionWindow.getWidth() - 60.0f, 0.6f);
                g.setColour (Colours::white.withAlpha (0.06f));
                g.fillRect (sectionWindow.getX() + 30.0f, y + 0.6f, sectionWindow.getWidth() - 60.0f, 0.6f);
            }
        }
    }

    /** The left, middle and right groups' spans, from the controls in them. */
    float groupLeft (const char* id)   { return placeOf (id).getX() - 8.0f; }
    // Each group reaches 8 design units beyond its outermost controls on both sides.
    float groupRight (const char* id)  { return placeOf (id).getRight() + 8.0f; }
    // The common top of the group headings in the tape, motor and output prints; only OUTPUT MODE
    // is placed from its own switch instead.
    constexpr float headingY = 203.0f;

    void tapePrints (Graphics& g)
    {
        // The heading spans from the HISS knob's left edge to the auto-mute switch's right edge;
        // the STEREO switch is not part of that span.
        groupHeading (g, "HISS", groupLeft ("HISS"), groupRight ("HISS_AUTOMUTE"), headingY);
        knobCaption (g, "HISS", "LEVEL");
        switchCaption (g, "HISS_AUTOMUTE", "AUTO MUTE");
        switchCaption (g, "HISS_STEREO", "STEREO");

        groupHeading (g, "TAPE", groupLeft ("WOW"), groupRight ("FLUTTER"), headingY);
        knobCaption (g, "WOW", "WOW");
        knobCaption (g, "FLUTTER", "FLUTTER");
        knobCaption (g, "TAPE_AGE", "AGE");
        knobCaption (g, "SIGNAL_LOSS", "LOSS");

        // A single knob is narrower than its heading text, so the span is widened by 12 more units
        // on each side.
        groupHeading (g, "LOOP SNAP", groupLeft ("LOOP_SNAP_DEPTH") - 12.0f, groupRight ("LOOP_SNAP_DEPTH") + 12.0f, headingY);
        knobCaption (g, "LOOP_SNAP_DEPTH", "DEPTH");
    }

    void motorPrints (Graphics& g)
    {
        groupHeading (g, "HUM", groupLeft ("HUM"), groupRight ("HUM_AUTOMUTE"), headingY);
        knobCaption (g, "HUM", "LEVEL");
        switchCaption (g, "HUM_AUTOMUTE", "AUTO MUTE");
        switchCaption (g, "HUM_HZ", "60 HZ");

        groupHeading (g, "VARISPEED", groupLeft ("VARISPEED_SMOOTH"), groupRight ("VARISPEED_AMOUNT"), headingY);
        knobCaption (g, "VARISPEED_SMOOTH", "SMOOTH");
        knobCaption (g, "VARISPEED_AMOUNT", "AMOUNT");

        lightBezel (g, "modulationLight");
        // The heading starts 4 units right of the light, so the light stands at the heading's left
        // end.
        groupHeading (g, "MODULATION", placeOf ("modulationLight").getRight() + 4.0f, groupRight ("VARISPEED_MOD_FREQUENCY"), headingY);
        knobCaption (g, "VARISPEED_MOD_DEPTH", "DEPTH");
        knobCaption (g, "VARISPEED_MOD_FREQUENCY", "RATE");
        switchCaption (g, "VARISPEED_WAVEFORM", "TRIANGLE");
    }

    void outputPrints (Graphics& g)
    {
        lightBezel (g, "duckingLight");
        // The light is placed at the heading's left end, as in the motor section.
        groupHeading (g, "DUCKING", placeOf ("duckingLight").getRight() + 4.0f, groupRight ("DUCKING_SMOOTH"), headingY);
        knobCaption (g, "DUCKING_AMOUNT", "AMOUNT");
        knobCaption (g, "DUCKING_SMOOTH", "SMOOTH");
        switchCaption (g, "DUCKING_DESTINATION", "MID ONLY");

        groupHeading (g, "TONE", groupLeft ("TONE_BASS"), groupRight ("TONE_TREBLE"), headingY);
        knobCaption (g, "TONE_BASS", "BASS");
        knobCaption (g, "TONE_TREBLE", "TREBLE");
        knobCaption (g, "HPF", "LOW CUT");
        knobCaption (g, "LPF", "HIGH CUT");

        groupHeading (g, "MID / SIDE", groupLeft ("MID_VOL"), groupRight ("SIDE_VOL"), headingY);
        knobCaption (g, "MID_VOL", "MID");
        knobCaption (g, "SIDE_VOL", "SIDE");

        // This heading is placed 12 units above the top of the mono switch instead of at headingY.
        groupHeading (g, "OUTPUT MODE", groupLeft ("OUTPUT_MONO"), groupRight ("OUTPUT_FAKE_STEREO"), placeOf ("OUTPUT_MONO").getY() - 12.0f);
        switchCaption (g, "OUTPUT_MONO", "MONO");
        switchCaption (g, "OUTPUT_STEREO", "STEREO");
        switchCaption (g, "OUTPUT_FAKE_STEREO", "WIDE");
    }

    //==============================================================================
    // The main view: the tape running between two reels.

    void drawReel (Graphics& g, Point<float> c, float radius, float tapePack)
    {
        softShadow (g, c, radius, 0.6f);

        // The tape pack shows through the windows of the flange.
        g.setColour (Colour (0xff3b2618));
        // The pack is a disc whose radius equals tapePack; rings every 3 units from radius 30
        // outward stand for the wound layers.
        g.fillEllipse (Rectangle<float> (tapePack * 2.0f, tapePack * 2.0f).withCentre (c));
        for (float r = 30.0f; r < tapePack; r += 3.0f)
        {
            g.setColour (Colour (0xff5a3a24).withAlpha (0.25f));
            g.drawEllipse (Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c), 0.5f);
        }

        // The flange: spun aluminium with three windows.
        Path flange;
        flange.addEllipse (Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c));
        for (int i = 0; i < 3; ++i)
        {
            const auto start = MathConstants<float>::twoPi * (float) i / 3.0f + 0.3f;
            Path window;
            // Each window is a pie segment 1.5 radians wide, its start a third of a turn from the
            // previous one. It spans 0.86 of the reel's radius and has a hole 0.36 of that size at
            // its centre.
            window.addPieSegment (Rectangle<float> (radius * 1.72f, radius * 1.72f).withCentre (c), start, start + 1.5f, 0.36f);
            flange.addPath (window);
        }
        // With non-zero winding off, the even-odd rule makes the windows cut holes through the
        // disc, so the pack drawn before shows through them.
        flange.setUsingNonZeroWinding (false);

        const auto disc = Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);
        g.setGradientFill (ColourGradient (Colour (0xffd9d6cf), disc.getX(), disc.getY(), Colour (0xff77746e),
                                           disc.getRight(), disc.getBottom(), false));
        g.fillPath (flange);
        for (float r = 8.0f; r < radius; r += 1.1f)
        {
            // The fractional part of r * 3.7 switches each ring between faint white and faint
            // black; rings are spaced 1.1 units apart from radius 8 outward.
            g.setColour ((std::fmod (r * 3.7f, 1.0f) > 0.5f ? Colours::white : Colours::black).withAlpha (0.035f));
            g.drawEllipse (Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c), 0.5f);
        }
        g.setColour (Colours::black.withAlpha (0.5f));
        g.strokePath (flange, PathStrokeType (0.6f));

        // The hub.
        const auto hub = Rectangle<float> (radius * 0.3f, radius * 0.3f).withCentre (c);
        g.setGradientFill (ColourGradient (Colour (0xff4a4843), hub.getX(), hub.getY(), Colour (0xff121212), hub.getRight(), hub.getBottom(), false));
        g.fillEllipse (hub);
        Path spline;
        // A three-pointed star for the spindle, with an inner radius of 0.05 and an outer radius
        // of 0.1 of the reel's radius.
        spline.addStar (c, 3, radius * 0.05f, radius * 0.1f, 0.0f);
        g.setColour (Colour (0xffbdbab3));
        g.fillPath (spline);
    }

    void mainViewPrints (Graphics& g)
    {
        const auto window = sectionWindow.reduced (6.0f);
        const auto radius = 104.0f;
        // The reel centres sit 130 units in from the window's sides and 8 units above its middle.
        const Point<float> left (window.getX() + 130.0f, window.getCentreY() - 8.0f);
        const Point<float> right (window.getRight() - 130.0f, window.getCentreY() - 8.0f);
        // Each guide lies 118 units from its reel toward the middle and 22 units above the
        // window's bottom.
        const Point<float> guideLeft (left.x + 118.0f, window.getBottom() - 22.0f);
        const Point<float> guideRight (right.x - 118.0f, window.getBottom() - 22.0f);

        // The tape from the left reel round the two guides to the right reel.
        Path tape;
        // Straight runs, as tape runs: off the bottom of each pack, under the two guides.
        tape.startNewSubPath (left.x, left.y + 78.0f);
        // The tape leaves the left pack at its bottom (78, the pack's radius) and passes 7.5 below
        // each guide's centre, which is the roller's radius. It ends at the right pack's bottom,
        // 58 units down.
        tape.lineTo (guideLeft.x, guideLeft.y + 7.5f);
        tape.lineTo (guideRight.x, guideRight.y + 7.5f);
        tape.lineTo (right.x, right.y + 58.0f);
        g.setColour (Colours::black.withAlpha (0.5f));
        // Three strokes of the same path: a dark shadow shifted down and right, the brown tape,
        // then a thin highlight shifted 0.6 up.
        g.strokePath (tape, PathStrokeType (2.6f), AffineTransform::translation (0.6f, 1.2f));
        g.setColour (Colour (0xff5a3a22));
        g.strokePath (tape, PathStrokeType (2.2f));
        g.setColour (Colour (0xff9a6a44).withAlpha (0.6f));
        g.strokePath (tape, PathStrokeType (0.5f), AffineTransform::translation (0.0f, -0.6f));

        // The reels are drawn after the tape so their flanges cover its ends; the left pack (78)
        // is drawn fuller than the right one (58).
        drawReel (g, left, radius, 78.0f);
        drawReel (g, right, radius, 58.0f);

        for (auto p : { guideLeft, guideRight })
        {
            softShadow (g, p, 8.0f, 0.6f);
            const auto roller = Rectangle<float> (15.0f, 15.0f).withCentre (p);
            g.setGradientFill (ColourGradient (Colour (0xffe4e1da), roller.getX(), roller.getY(), Colour (0xff55524c),
                                               roller.getRight(), roller.getBottom(), false));
            g.fillEllipse (roller);
            g.setColour (Colour (0xff1a1918));
            // A dark centre inset 5 units on each side leaves a 5-unit rim on the 15-unit roller.
            g.fillEllipse (roller.reduced (5.0f));
        }

        // The name plate between the reels.
        const auto plate = Rectangle<float> (150.0f, 54.0f).withCentre ({ window.getCentreX(), window.getCentreY() - 20.0f });
        // The plate is 150 x 54 and centred 20 units above the window's middle. The title fills
        // its top 26 units moved down 6, and the subtitle takes 9 units starting 34 down.
        printText (g, "DRIFT OWL", plate.withHeight (26.0f).translated (0.0f, 6.0f), 22.0f);
        printText (g, "THREE-HEAD TAPE DELAY", plate.withTrimmedTop (34.0f).withHeight (9.0f), 6.4f, Palette::printDim);
    }

    /** A panel: the common face cut at its rectangle, with its own prints drawn on it. */
    template <typename Prints>
    Image panelWithPrints (const Image& commonFace, const char* name, int pixelHeight, Prints&& prints)
    {
        // The cut must come first, and toDesignUnits must run before prints so that the prints can
        // use design coordinates.
        auto panel = cutPanel (commonFace, name, pixelHeight);
        Graphics g (panel);
        toDesignUnits (g, name);
        prints (g);
        return panel;
    }
}

Image drawCommonFace()
{
    // An opaque RGB image of the design size times scale; the scale transform lets every layer
    // below draw in design units.
    Image face (Image::RGB, (int) (designArea.getWidth() * scale), (int) (designArea.getHeight() * scale), false);
    Graphics g (face);
    g.addTransform (AffineTransform::scale (scale));

    // Layers go back to front, so later ones cover earlier ones: the enamel plate first, then the
    // cheeks, the preset bar, the section window's recess and finally the lower deck.
    enamel (g);
    cheeks (g);
    presetBar (g);
    nameplates (g);
    tabCaptions (g);
    // This recess is the well that each panel cut from the face shows behind its own prints.
    recess (g, sectionWindow, 8.0f, Palette::windowTop, Palette::windowBottom);
    meterBay (g);
    lowerDeck (g);
    return face;
}

Image drawBackground (const Image& commonFace)
{
    // A deep copy, so the common face passed in stays unchanged for the panels cut from it
    // afterwards.
    auto background = commonFace.createCopy();
    Graphics g (background);
    g.addTransform (AffineTransform::scale (scale));
    // The output section's prints are drawn straight onto the full background, in design units
    // through the scale transform alone.
    outputPrints (g);
    return background;
}

Image drawMainBackground (const Image& commonFace)
{
    // The pixel height 576 is fixed here and is not derived from the layout rectangle; the same
    // holds for the three panels below.
    return panelWithPrints (commonFace, "MainBackground", 576, mainViewPrints);
}

Image drawHeadsBackground (const Image& commonFace)
{
    return panelWithPrints (commonFace, "HeadsBackground", 551, headsPrints);
}

Image drawTapeBackground (const Image& commonFace)
{
    return panelWithPrints (commonFace, "TapeBackground", 540, tapePrints);
}

Image drawMotorBackground (const Image& commonFace)
{
    return panelWithPrints (commonFace, "MotorBackground", 539, motorPrints);
}
}
