/*
 * Draws pictures for a person to check, read back from the resource files already written to a
 * folder. WrittenPictures loads each file's bytes once by name and decodes images from them.
 * SheetFlow places items in rows that wrap at a fixed width, and drawSheet sends every picture,
 * chosen strip frames, stored paths, embedded fonts and icon glyphs through it. FaceRenderer
 * builds the editor's look classes from the same bytes and paints each laid-out child at its
 * parameter's default value. writePreviews renders the main view and each open section, then
 * writes the contact sheet, the face and the stacked sections as PNGs.
 */
#include "Previews.h"

#include "ArtworkStyle.h"
#include "VectorShapes.h"

#include "editor/EditorLayout.h"
#include "editor/EraseLAF.h"
#include "editor/FontAwesomeIcons.h"
#include "editor/HQLAF.h"
#include "editor/HeadsBackground.h"
#include "editor/Knob.h"
#include "editor/LittleKnob.h"
#include "editor/MainBackground.h"
#include "editor/MotorBackground.h"
#include "editor/NextPresetLAF.h"
#include "editor/Power.h"
#include "editor/PreviousPresetLAF.h"
#include "editor/Switch.h"
#include "editor/TapeBackground.h"
#include "editor/Taps.h"
#include "editor/WindowsBurgerComboBoxLAF.h"
#include "editor/WindowsComboBoxLAF.h"
#include "processor/DriftowlAudioProcessor.h"
#include "visualisation/VUMeter.h"

#include "DriftOwlResources.h"

#include <map>

namespace Artwork
{
using namespace juce;
using EditorLayout::Kind;
using EditorLayout::Section;

namespace
{
    // The ground of the final contact sheet, behind every item and caption. The probe image used
    // to measure the sheet is never filled with it.
    const Colour sheetColour (0xff8a8580);

    /** The written pictures, read back as bytes: the look classes decode them as the editor does. */
    class WrittenPictures
    {
    public:
        explicit WrittenPictures (const File& resources) : folder (resources) {}

        // The first request for a name inserts an empty block and loads the file into it. Later
        // requests return that same block at the same address. A file that is missing or empty
        // leaves the block empty, so each later call tries to load it again.
        const MemoryBlock& bytes (const String& fileName)
        {
            auto& block = files[fileName];
            if (block.isEmpty())
                folder.getChildFile (fileName).loadFileAsData (block);
            return block;
        }

        // Decodes the bytes again on every call, so a picture used twice is decoded twice. Bytes
        // that are empty or cannot be decoded give a null Image.
        Image image (const String& fileName)
        {
            const auto& block = bytes (fileName);
            return ImageFileFormat::loadFrom (block.getData(), block.getSize());
        }

    private:
        File folder;
        // std::map nodes never move, so a reference returned by bytes stays valid while more files
        // are added.
        std::map<String, MemoryBlock> files;
    };

    //==============================================================================
    /** Places items left to right, wrapping at the sheet's width, each with a label under it. */
    class SheetFlow
    {
    public:
        // The cursor starts at (gap, gap). Width is the right edge at which items wrap; it does
        // not clip.
        SheetFlow (Graphics& context, int sheetWidth) : g (context), width (sheetWidth) {}

        // Scales the source rectangle of the image into a w × h slot. The background, for example,
        // is drawn at 850 × 663 whatever its pixel size.
        void add (const Image& image, Rectangle<int> source, int w, int h, const String& label)
        {
            auto area = place (w, h);
            g.drawImage (image, area.getX(), area.getY(), w, h, source.getX(), source.getY(), source.getWidth(), source.getHeight());
            caption (area, label);
        }

        // The clip limits the callback to its own slot. It stays reduced until the function
        // returns.
        template <typename Draw>
        void addDrawn (int w, int h, const String& label, Draw&& draw)
        {
            auto area = place (w, h);
            Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area);
            draw (area.toFloat());
            caption (area, label);
        }

        // The new row starts one gap below the tallest item of the current row, including that
        // item's label strip.
        void newRow()  { x = gap; y = rowBottom + gap; }
        // The height the sheet needs for everything placed so far, with a bottom margin of one
        // gap.
        int height() const  { return rowBottom + gap; }

    private:
        // Wraps only when the item is not the first in its row (x > gap). An item wider than the
        // sheet therefore sits alone on a row instead of forcing endless new rows. Example: with
        // width 1800, x 1700 and w 140, 1700 + 140 + 16 = 1856 > 1800, so the item starts a new
        // row.
        Rectangle<int> place (int w, int h)
        {
            if (x + w + gap > width && x > gap)
                newRow();

            Rectangle<int> area (x, y, w, h);
            x += w + gap;
            rowBottom = jmax (rowBottom, y + h + labelHeight);
            return area;
        }

        // The text box is half a gap wider on each side than the item, lets the label spill into
        // the gaps, and starts 2 px below the item. Text that still does not fit is cut with an
        // ellipsis.
        void caption (Rectangle<int> area, const String& label)
        {
            g.setColour (Colour (0xff1e1c1a));
            g.setFont (plainFont (13.0f));
            g.drawText (label, area.getX() - gap / 2, area.getBottom() + 2, area.getWidth() + gap, labelHeight - 4,
                        Justification::centredTop, true);
        }

        static constexpr int gap = 16, labelHeight = 20;
        Graphics& g;
        int width, x = gap, y = gap, rowBottom = gap;
    };

    // A stacked strip holds its frames top to bottom, otherwise side by side, so one frame is the
    // strip divided by numFrames along that axis. zoomPercent scales the drawn size with integer
    // division; led uses 300 for a 3× view. Each label carries the frame index, for example "knob
    // 64" for the middle of 128 frames.
    void addStripFrames (SheetFlow& flow, const Image& strip, int numFrames, bool stacked, int zoomPercent, const String& name)
    {
        const auto fw = stacked ? strip.getWidth() : strip.getWidth() / numFrames;
        const auto fh = stacked ? strip.getHeight() / numFrames : strip.getHeight();

        // First, middle and last; of two frames the middle is the last.
        const auto frames = numFrames > 2 ? std::vector<int> { 0, numFrames / 2, numFrames - 1 } : std::vector<int> { 0, numFrames - 1 };

        for (auto frame : frames)
        {
            const Rectangle<int> source (stacked ? 0 : frame * fw, stacked ? frame * fh : 0, fw, fh);
            flow.add (strip, source, fw * zoomPercent / 100, fh * zoomPercent / 100, name + " " + String (frame));
        }
    }

    /** Everything drawn on one sheet, in the order pictures, strips, shapes, faces, glyphs. */
    void drawSheet (Graphics& g, SheetFlow& flow, WrittenPictures& pictures)
    {
        // Drawn at a fixed 850 × 663, whatever size was decoded.
        const auto background = pictures.image ("background.png");
        flow.add (background, background.getBounds(), 850, 663, "background_png (half size)");

        for (auto* panel : { "main_background.png", "heads_background.png", "tape_background.png", "motor_background.png" })
        {
            const auto image = pictures.image (panel);
            flow.add (image, image.getBounds(), image.getWidth() / 4, image.getHeight() / 4, String (panel) + " (quarter size)");
        }

        // Each group (strips, taps, meters and shapes, fonts, glyphs) begins on a row of its own.
        flow.newRow();
        addStripFrames (flow, pictures.image ("knob.png"), 128, true, 100, "knob");
        addStripFrames (flow, pictures.image ("little_knob.png"), 128, true, 100, "little_knob");
        addStripFrames (flow, pictures.image ("switch.png"), 2, true, 100, "switch");
        addStripFrames (flow, pictures.image ("power.png"), 2, true, 100, "power");
        addStripFrames (flow, pictures.image ("led.png"), 128, true, 300, "led");

        flow.newRow();
        const auto taps = pictures.image ("taps.png");
        // The taps picture is treated as eight stacked 586 × 230 frames and shown at half size.
        // The frame size is fixed here, not derived from the image.
        for (int frame = 0; frame < 8; ++frame)
            flow.add (taps, { 0, frame * 230, 586, 230 }, 293, 115, "taps " + String (frame));

        flow.newRow();
        addStripFrames (flow, pictures.image ("vu_in.png"), 128, false, 100, "vu_in");
        addStripFrames (flow, pictures.image ("vu_out.png"), 128, false, 100, "vu_out");

        // Each stored path is read from its bytes, then scaled proportionally into its 140 px tile
        // inset by 14 px.
        for (auto [file, name] : { std::pair { "logo.path", "logo_path" }, std::pair { "update_icon.path", "update_icon_path" } })
        {
            Path shape;
            const auto& bytes = pictures.bytes (file);
            shape.loadPathFromData (bytes.getData(), bytes.getSize());
            flow.addDrawn (140, 140, name, [&] (Rectangle<float> area)
            {
                g.setColour (Colour (0xffcdccc9));
                g.fillRoundedRectangle (area, 7.0f);
                g.setColour (Colour (0xb2000000));
                g.fillPath (shape, shape.getTransformToScaleToFit (area.reduced (14.0f), true));
            });
        }

        flow.newRow();
        struct Face { const void* data; int size; const char* name; };
        const Face faces[] = { { DriftOwlResources::proxima_ttf, DriftOwlResources::proxima_ttfSize, "proxima_ttf" },
                               { DriftOwlResources::proximabold_ttf, DriftOwlResources::proximabold_ttfSize, "proximabold_ttf" },
                               { DriftOwlResources::segoeui_ttf, DriftOwlResources::segoeui_ttfSize, "segoeui_ttf" } };
        for (const auto& face : faces)
        {
            // Builds a typeface from the embedded font's bytes, so the sample shows that font and
            // not an installed one.
            const Font font (Typeface::createSystemTypefaceFor (face.data, (size_t) face.size));
            flow.addDrawn (560, 54, face.name, [&] (Rectangle<float> area)
            {
                g.setColour (Colour (0xffcdccc9));
                g.fillRect (area);
                g.setColour (Colour (0xff1a1a1c));
                g.setFont (font.withHeight (24.0f));
                g.drawText ("Drift Owl 1.0.2  Save As...  -12.5 dB", area.reduced (8.0f), Justification::centredLeft, false);
            });
        }

        flow.newRow();
        using Icons = tesk::FontAwesomeIcons;
        for (auto glyph : { Icons::check, Icons::cross, Icons::refresh, Icons::exclamationCircle, Icons::bars, Icons::caretLeft, Icons::caretRight })
        {
            // The caption is the glyph's code point in upper-case hex.
            flow.addDrawn (64, 64, "U+" + String::toHexString ((int) glyph).toUpperCase(), [&] (Rectangle<float> area)
            {
                g.setColour (Colour (0xffcdccc9));
                g.fillRect (area);
                g.setColour (Colour (0xff1a1a1c));
                Icons::drawGlyph (g, glyph, area.reduced (12.0f));
            });
        }
    }

    //==============================================================================
    /** The editor's children drawn through the editor's look classes from the written pictures. */
    class FaceRenderer
    {
    public:
        // The look members take pointers into pictures' bytes. This works only because pictures is
        // declared first among the members and so is constructed before them. The map keeps those
        // bytes in place for the renderer's lifetime.
        explicit FaceRenderer (const File& resources)
            : pictures (resources),
              knobLook (data ("knob.png"), size ("knob.png")),
              littleKnobLook (data ("little_knob.png"), size ("little_knob.png")),
              switchLook (data ("switch.png"), size ("switch.png")),
              powerLook (data ("power.png"), size ("power.png")),
              background (pictures.image ("background.png"))
        {
            // Gives the processor stereo in and out at 48 kHz with 512-sample blocks before any
            // default value is read from it.
            processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        }

        /** The face at 850 x 663 with the given section open (Section::main for none). */
        Image draw (Section open)
        {
            // Pass order sets stacking: the background, then tabs, boxes and preset steps, then
            // the controls including the panels, then meters and lights last so they sit above the
            // panels. drawOther ignores meters and lights, so the third pass is where they are
            // drawn.
            Image face (Image::RGB, EditorLayout::designWidth, EditorLayout::designHeight, true);
            Graphics g (face);
            g.fillAll (Colour (0xff778899));
            g.drawImage (background, face.getBounds().toFloat());

            for (const auto& place : EditorLayout::otherChildren())
                if (isShown (place, open))
                    drawOther (g, place, open);

            for (const auto& place : EditorLayout::controls())
                if (isShown (place, open))
                    drawControl (g, place);

            for (const auto& place : EditorLayout::otherChildren())
                if (place.kind == Kind::meter || place.kind == Kind::light)
                    if (isShown (place, open))
                        drawMeter (g, place);

            return face;
        }

    private:
        const void* data (const char* file)  { return pictures.bytes (file).getData(); }
        size_t size (const char* file)       { return pictures.bytes (file).getSize(); }

        // Returns the parameter's default as the processor stores it. An unknown id fails the
        // assertion in debug builds and otherwise reads as 0, which counts as off.
        float defaultOf (const char* id)
        {
            auto* parameter = processor.findParameter (id, false);
            jassert (parameter != nullptr);
            return parameter != nullptr ? parameter->getDefaultValue() : 0.0f;
        }

        // A place marked Section::all is always a candidate. Any other place is drawn only when
        // its section is the one open, so the main view shows the all and main places.
        bool isShown (const EditorLayout::Place& place, Section open)
        {
            if (place.section != Section::all && place.section != open)
                return false;

            // A head's delay and sync knobs share a place: the default (synced) shows the sync knob.
            const String id (place.name);
            if (id.endsWith ("_DELAY_TIME") || id.endsWith ("_TIME_SYNC"))
            {
                // The sixth character of the id is taken as the head number. For example,
                // "HEAD_2_DELAY_TIME" looks up "HEAD_2_TIME_IS_SYNCED". When that default is above
                // 0.5, only the _TIME_SYNC knob is shown; otherwise only the _DELAY_TIME knob is.
                const auto synced = defaultOf (("HEAD_" + id.substring (5, 6) + "_TIME_IS_SYNCED").toRawUTF8()) > 0.5f;
                return synced == id.endsWith ("_TIME_SYNC");
            }

            return true;
        }

        // Maps layout bounds into an editor of exactly the design size, so the face is drawn 1:1.
        static Rectangle<int> boundsOf (const EditorLayout::Place& place)
        {
            return EditorLayout::boundsInEditor (place.bounds, EditorLayout::designWidth, EditorLayout::designHeight);
        }

        // The component is never on screen: setBounds only gives it a size, and the origin and
        // clip place its painting at bounds.
        static void paintAt (Graphics& g, Component& c, Rectangle<int> bounds)
        {
            c.setBounds (bounds);
            // Each component paints on a fresh state, as the editor's own painting gives it: the
            // opacity of a colour left by an earlier drawing would fade its pictures.
            Graphics::ScopedSaveState state (g);
            g.setColour (Colours::black);
            g.setOrigin (bounds.getPosition());
            g.reduceClipRegion (c.getLocalBounds());
            c.paintEntireComponent (g, false);
        }

        // Kinds that end in a bare break are drawn elsewhere or not at all: tabs, combo boxes and
        // preset steps in drawOther, meters and lights in the third pass. Head keys, hotspots and
        // the update button are never drawn.
        void drawControl (Graphics& g, const EditorLayout::Place& place)
        {
            const auto bounds = boundsOf (place);

            switch (place.kind)
            {
                case Kind::panel:   drawPanel (g, place.name, bounds); break;
                // A fresh Taps component is built from the picture bytes for each draw, showing
                // the frame for the heads active by default.
                case Kind::taps:    { Taps taps (data ("taps.png"), size ("taps.png")); taps.setHeadsCode (headsCode()); paintAt (g, taps, bounds); break; }
                case Kind::knob:    drawKnob (g, knobLook, place.name, bounds); break;
                case Kind::littleKnob: drawKnob (g, littleKnobLook, place.name, bounds); break;
                case Kind::toggle:  drawToggle (g, switchLook, defaultOf (place.name) > 0.5f, bounds); break;
                case Kind::power:   drawToggle (g, powerLook, defaultOf (place.name) > 0.5f, bounds); break;
                // The button named "HQ" uses the HQ look; every other text button uses the erase
                // look.
                case Kind::textButton: drawToggle (g, String (place.name) == "HQ" ? static_cast<LookAndFeel&> (hqLook) : eraseLook,
                                                   defaultOf (place.name) > 0.5f, bounds); break;
                case Kind::headKey: case Kind::hotspot: case Kind::tab: case Kind::comboBox: case Kind::presetStep:
                case Kind::meter: case Kind::light: case Kind::updateButton: break;
            }
        }

        // Any name other than the first three falls through to the motor panel and its picture.
        void drawPanel (Graphics& g, const String& name, Rectangle<int> bounds)
        {
            const auto file = name == "MainBackground" ? "main_background.png" : name == "HeadsBackground" ? "heads_background.png"
                            : name == "TapeBackground" ? "tape_background.png" : "motor_background.png";
            std::unique_ptr<Component> panel;
            if (name == "MainBackground") panel = std::make_unique<MainBackground> (data (file), size (file));
            else if (name == "HeadsBackground") panel = std::make_unique<HeadsBackground> (data (file), size (file));
            else if (name == "TapeBackground") panel = std::make_unique<TapeBackground> (data (file), size (file));
            else panel = std::make_unique<MotorBackground> (data (file), size (file));
            paintAt (g, *panel, bounds);
        }

        int headsCode()
        {
            // One decimal digit per head, each 1 when that head is active by default. For example,
            // heads 1 and 3 on and head 2 off give 101.
            return 100 * (defaultOf ("HEAD_1_ACTIVE") > 0.5f) + 10 * (defaultOf ("HEAD_2_ACTIVE") > 0.5f) + (defaultOf ("HEAD_3_ACTIVE") > 0.5f);
        }

        // The slider's 0 to 1 range matches the normalised default, so the look class picks the
        // frame for that default.
        void drawKnob (Graphics& g, LookAndFeel& look, const char* id, Rectangle<int> bounds)
        {
            Slider knob (Slider::RotaryVerticalDrag, Slider::NoTextBox);
            knob.setRange (0.0, 1.0);
            knob.setValue (defaultOf (id), dontSendNotification);
            knob.setLookAndFeel (&look);
            paintAt (g, knob, bounds);
            knob.setLookAndFeel (nullptr);
        }

        static void drawToggle (Graphics& g, LookAndFeel& look, bool on, Rectangle<int> bounds)
        {
            ToggleButton button;
            button.setToggleState (on, dontSendNotification);
            button.setLookAndFeel (&look);
            paintAt (g, button, bounds);
            button.setLookAndFeel (nullptr);
        }

        // A tab is lit only when its own section is open, so in the main view every tab is drawn
        // off.
        void drawOther (Graphics& g, const EditorLayout::Place& place, Section open)
        {
            const auto bounds = boundsOf (place);
            const String name (place.name);

            if (place.kind == Kind::tab)
            {
                const auto on = (name == "headsTab" && open == Section::heads) || (name == "tapeTab" && open == Section::tape)
                             || (name == "motorTab" && open == Section::motor) || (name == "outputTab" && open == Section::output);
                drawToggle (g, switchLook, on, bounds);
            }
            else if (name == "presetBox" || name == "prefsBox")
            {
                // The boxes as the editor sets them up: the preset name centred in near-black,
                // the Prefs box's text transparent under its icon.
                const auto isPresetBox = name == "presetBox";
                ComboBox box;
                box.setLookAndFeel (isPresetBox ? static_cast<LookAndFeel*> (&presetBoxLook) : &prefsBoxLook);
                box.setColour (ComboBox::textColourId, Colour (isPresetBox ? 0xff1a1a1c : 0x00000000));
                box.setJustificationType (Justification::centred);
                box.setText (isPresetBox ? "Dub Spiral" : "", dontSendNotification);
                paintAt (g, box, bounds);
                box.setLookAndFeel (nullptr);
            }
            else if (place.kind == Kind::presetStep)
            {
                // Names starting with "previous" get the previous-preset look; all others get the
                // next-preset look. Both are drawn unpressed.
                drawToggle (g, name.startsWith ("previous") ? static_cast<LookAndFeel&> (previousPresetLook) : nextPresetLook, false, bounds);
            }
        }

        /** A meter as the editor shows it, fed nothing: the needles rest, the ducking light is lit. */
        static void drawMeter (Graphics& g, const EditorLayout::Place& place)
        {
            // map::at throws for a meter or light name that is not in this table.
            static const std::map<String, int> kinds { { "inputMeter", VUMeter::inputVU }, { "outputMeter", VUMeter::outputVU },
                                                       { "head1Light", VUMeter::levelLight }, { "head2Light", VUMeter::levelLight },
                                                       { "head3Light", VUMeter::levelLight }, { "modulationLight", VUMeter::valueLight },
                                                       { "duckingLight", VUMeter::invertedValueLight } };
            VUMeter meter;
            meter.setType (kinds.at (place.name));
            // The meter is started and analysed once without any audio pushed, so it paints its
            // resting state.
            meter.startAudio (48000.0, 512, true);
            meter.startAnalysis();
            meter.startDisplay();
            meter.setBounds (boundsOf (place));
            meter.runAnalysis();
            paintAt (g, meter, boundsOf (place));
            meter.stopDisplay();
            meter.stopAnalysis();
        }

        WrittenPictures pictures;
        DriftowlAudioProcessor processor;
        Knob knobLook;
        LittleKnob littleKnobLook;
        Switch switchLook;
        Power powerLook;
        HQLAF hqLook;
        EraseLAF eraseLook;
        WindowsComboBoxLAF presetBoxLook;
        WindowsBurgerComboBoxLAF prefsBoxLook;
        PreviousPresetLAF previousPresetLook;
        NextPresetLAF nextPresetLook;
        Image background;
    };
}

// The same WrittenPictures serves both passes, so each file is read from disk once.
Image drawContactSheet (const File& resources)
{
    WrittenPictures pictures (resources);
    constexpr int width = 1800;

    // Lay the sheet out once to learn its height, then draw it.
    Image probe (Image::RGB, width, 4000, true);
    Graphics probeGraphics (probe);
    SheetFlow probeFlow (probeGraphics, width);
    drawSheet (probeGraphics, probeFlow, pictures);

    // Sized from the probe's layout. Both passes run the same drawSheet, so the positions match.
    Image sheet (Image::RGB, width, probeFlow.height(), true);
    Graphics g (sheet);
    g.fillAll (sheetColour);
    SheetFlow flow (g, width);
    drawSheet (g, flow, pictures);
    return sheet;
}

// Writes three files in turn. The && chain stops at the first write that fails, and the later
// files are not written.
bool writePreviews (const File& resources, const File& previews)
{
    // One renderer for both faces: the look classes find their pictures in juce::ImageCache by
    // the bytes' address, which must stay the same pictures' for as long as the cache holds them.
    FaceRenderer renderer (resources);
    // Rows 92 to 520 of the face give 428-row bands, so the stack is 4 × 428 = 1712 rows tall.
    constexpr int top = 92, bottom = 520;
    const Section sections[] = { Section::heads, Section::tape, Section::motor, Section::output };

    Image stack (Image::RGB, EditorLayout::designWidth, (bottom - top) * 4, true);
    Graphics g (stack);

    for (int i = 0; i < 4; ++i)
        g.drawImageAt (renderer.draw (sections[i]).getClippedImage ({ 0, top, EditorLayout::designWidth, bottom - top }), 0, i * (bottom - top));

    return writePng (drawContactSheet (resources), previews.getChildFile ("contact-sheet.png"))
        && writePng (renderer.draw (Section::main), previews.getChildFile ("face.png"))
        && writePng (stack, previews.getChildFile ("face-sections.png"));
}
}
