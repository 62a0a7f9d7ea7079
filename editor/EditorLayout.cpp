/*
 * Builds the two layout tables once each, on first use, and answers name lookups and pixel scaling
 * from them. makeControls appends places in a fixed order: the always-visible controls, then each
 * section's panel followed by that section's controls. That order is the order in which the editor
 * creates and stacks its table children. find searches both tables by name, and scaledBounds and
 * boundsInEditor turn a design rectangle into integer pixels.
 */
#include "editor/EditorLayout.h"

namespace EditorLayout
{
namespace
{
    // Keeps every table row in one shape: name, kind, section, then x, y, width and height in
    // design units.
    Place place (const char* name, Kind kind, Section section, float x, float y, float w, float h)
    {
        return { name, kind, section, { x, y, w, h } };
    }

    /** The three rows of the heads section, each with its delay and sync knob in one place. */
    void addHeadRows (std::vector<Place>& table)
    {
        // Row-major, so each head's six identifiers stay together: head 1's six little knobs, then
        // head 2's, then head 3's, 18 in all.
        static const char* const ids[3][6] = {
            { "HEAD_1_DELAY_TIME", "HEAD_1_TIME_SYNC", "HEAD_1_VOL", "HEAD_1_PAN", "HEAD_1_HPF", "HEAD_1_LPF" },
            { "HEAD_2_DELAY_TIME", "HEAD_2_TIME_SYNC", "HEAD_2_VOL", "HEAD_2_PAN", "HEAD_2_HPF", "HEAD_2_LPF" },
            { "HEAD_3_DELAY_TIME", "HEAD_3_TIME_SYNC", "HEAD_3_VOL", "HEAD_3_PAN", "HEAD_3_HPF", "HEAD_3_LPF" }
        };
        const float rowY[3] = { 179.0f, 267.0f, 356.0f };
        // The first two columns are both 258, so a head's delay-time knob and its sync knob get
        // exactly the same 48 x 48 rectangle.
        const float columnX[6] = { 258.0f, 258.0f, 456.0f, 546.0f, 636.0f, 727.0f };

        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 6; ++column)
                table.push_back (place (ids[row][column], Kind::littleKnob, Section::heads,
                                        columnX[column], rowY[row], 48.0f, 48.0f));
    }

    // Checked entry by entry: 12 always-visible, 22 heads, 9 tape, 9 motor and 12 output entries
    // make 64. Without the four panels and Taps that leaves 59 bound controls, of which 41 are
    // knobs (4 large, 37 little).
    std::vector<Place> makeControls()
    {
        std::vector<Place> t;
        const auto all = Section::all;

        // Pushed first, so it is the lowest child; each later panel likewise comes before its
        // section's controls so that it sits behind them.
        t.push_back (place ("MainBackground", Kind::panel, Section::main, 0, 171, 850, 288));
        t.push_back (place ("Taps", Kind::taps, all, 265, 523, 293, 115));
        t.push_back (place ("INPUT", Kind::knob, all, 233, 460, 48, 48));
        t.push_back (place ("OUTPUT", Kind::knob, all, 577, 460, 48, 48));
        t.push_back (place ("SUSTAIN", Kind::knob, all, 348, 460, 48, 48));
        t.push_back (place ("MIX", Kind::knob, all, 462, 459, 48, 48));
        // The three keys sit side by side over the Taps picture's area, at x 345, 399 and 452,
        // each 53 wide.
        t.push_back (place ("HEAD_1_ACTIVE", Kind::headKey, all, 345, 536, 53, 32));
        t.push_back (place ("HEAD_2_ACTIVE", Kind::headKey, all, 399, 536, 53, 32));
        t.push_back (place ("HEAD_3_ACTIVE", Kind::headKey, all, 452, 536, 53, 32));
        t.push_back (place ("POWER", Kind::power, all, 92, 486, 50, 51));
        t.push_back (place ("HQ", Kind::textButton, all, 235, 61, 27, 27));
        t.push_back (place ("ERASE_TAPE", Kind::textButton, all, 272, 61, 27, 27));

        const auto heads = Section::heads;
        t.push_back (place ("HeadsBackground", Kind::panel, heads, 0, 157, 850, 276));
        addHeadRows (t);
        t.push_back (place ("HEAD_1_TIME_IS_SYNCED", Kind::toggle, heads, 342, 175, 46, 60));
        t.push_back (place ("HEAD_2_TIME_IS_SYNCED", Kind::toggle, heads, 342, 264, 42, 60));
        t.push_back (place ("HEAD_3_TIME_IS_SYNCED", Kind::toggle, heads, 342, 352, 42, 60));

        const auto tape = Section::tape;
        t.push_back (place ("TapeBackground", Kind::panel, tape, 0, 163, 850, 270));
        t.push_back (place ("HISS", Kind::littleKnob, tape, 145, 236, 48, 48));
        t.push_back (place ("WOW", Kind::littleKnob, tape, 362, 236, 48, 48));
        t.push_back (place ("FLUTTER", Kind::littleKnob, tape, 439, 236, 48, 48));
        t.push_back (place ("TAPE_AGE", Kind::littleKnob, tape, 362, 321, 48, 48));
        t.push_back (place ("SIGNAL_LOSS", Kind::littleKnob, tape, 439, 321, 48, 48));
        t.push_back (place ("LOOP_SNAP_DEPTH", Kind::littleKnob, tape, 616, 236, 48, 48));
        t.push_back (place ("HISS_STEREO", Kind::toggle, tape, 224, 321, 46, 60));
        t.push_back (place ("HISS_AUTOMUTE", Kind::toggle, tape, 224, 233, 46, 60));

        const auto motor = Section::motor;
        t.push_back (place ("MotorBackground", Kind::panel, motor, 0, 163, 850, 270));
        t.push_back (place ("HUM", Kind::littleKnob, motor, 145, 236, 48, 48));
        t.push_back (place ("VARISPEED_SMOOTH", Kind::littleKnob, motor, 362, 236, 48, 48));
        t.push_back (place ("VARISPEED_AMOUNT", Kind::littleKnob, motor, 439, 236, 48, 48));
        t.push_back (place ("VARISPEED_MOD_DEPTH", Kind::littleKnob, motor, 578, 236, 48, 48));
        t.push_back (place ("VARISPEED_MOD_FREQUENCY", Kind::littleKnob, motor, 655, 236, 48, 48));
        t.push_back (place ("HUM_AUTOMUTE", Kind::toggle, motor, 224, 233, 46, 60));
        t.push_back (place ("HUM_HZ", Kind::toggle, motor, 224, 321, 46, 60));
        t.push_back (place ("VARISPEED_WAVEFORM", Kind::toggle, motor, 657, 321, 46, 60));

        const auto output = Section::output;
        t.push_back (place ("DUCKING_AMOUNT", Kind::littleKnob, output, 145, 236, 48, 48));
        t.push_back (place ("DUCKING_SMOOTH", Kind::littleKnob, output, 223, 236, 48, 48));
        t.push_back (place ("TONE_BASS", Kind::littleKnob, output, 362, 236, 48, 48));
        t.push_back (place ("TONE_TREBLE", Kind::littleKnob, output, 439, 236, 48, 48));
        t.push_back (place ("HPF", Kind::littleKnob, output, 362, 321, 48, 48));
        t.push_back (place ("LPF", Kind::littleKnob, output, 439, 321, 48, 48));
        t.push_back (place ("MID_VOL", Kind::littleKnob, output, 578, 236, 48, 48));
        t.push_back (place ("SIDE_VOL", Kind::littleKnob, output, 655, 236, 48, 48));
        t.push_back (place ("DUCKING_DESTINATION", Kind::toggle, output, 224, 321, 46, 60));
        t.push_back (place ("OUTPUT_MONO", Kind::toggle, output, 566, 321, 46, 60));
        t.push_back (place ("OUTPUT_STEREO", Kind::toggle, output, 618, 321, 46, 60));
        t.push_back (place ("OUTPUT_FAKE_STEREO", Kind::toggle, output, 669, 321, 46, 60));
        return t;
    }

    // Children the editor places but that bind no parameter. None of these kinds counts as bound,
    // and only the five lights belong to a single section.
    std::vector<Place> makeOtherChildren()
    {
        const auto all = Section::all;
        return {
            place ("headsTab", Kind::tab, all, 299, 100, 46, 60),
            place ("tapeTab", Kind::tab, all, 366, 100, 46, 60),
            place ("motorTab", Kind::tab, all, 433, 100, 46, 60),
            place ("outputTab", Kind::tab, all, 500, 100, 46, 60),
            place ("prefsBox", Kind::comboBox, all, 593, 66, 18, 16),
            place ("presetBox", Kind::comboBox, all, 331.5f, 64, 187, 20.5f),
            place ("previousPresetButton", Kind::presetStep, all, 317, 67, 8, 15),
            place ("nextPresetButton", Kind::presetStep, all, 527, 67, 8, 15),
            place ("aboutHotspot", Kind::hotspot, all, 643, 64.5f, 150, 82.5f),
            place ("closeHotspot", Kind::hotspot, all, 45, 45, 175, 117),
            place ("inputMeter", Kind::meter, all, 659, 457, 63.5f, 107.5f),
            place ("outputMeter", Kind::meter, all, 734, 458.5f, 65, 106),
            place ("head1Light", Kind::light, Section::heads, 90, 204, 10.5f, 10.5f),
            place ("head2Light", Kind::light, Section::heads, 90, 294, 10.5f, 10.5f),
            place ("head3Light", Kind::light, Section::heads, 90, 382, 10.5f, 10.5f),
            place ("modulationLight", Kind::light, Section::motor, 574, 202, 10.5f, 10.5f),
            place ("duckingLight", Kind::light, Section::output, 139, 202, 10.5f, 10.5f),
            place ("updateButton", Kind::updateButton, all, 557, 64, 20, 20)
        };
    }
}

// True for the six kinds whose child is attached to a parameter; for those, name is the parameter
// identifier.
bool Place::isBound() const noexcept
{
    // Every Kind is listed and there is no default, so a Kind added later and left out here draws
    // the compiler's switch warning instead of silently counting as unbound.
    switch (kind)
    {
        case Kind::knob:
        case Kind::littleKnob:
        case Kind::toggle:
        case Kind::power:
        case Kind::textButton:
        case Kind::headKey:
            return true;
        case Kind::hotspot: case Kind::panel: case Kind::taps: case Kind::tab: case Kind::comboBox: case Kind::presetStep:
        case Kind::meter: case Kind::light: case Kind::updateButton:
            break;
    }

    return false;
}

const std::vector<Place>& controls()
{
    // A function-local static is built once on the first call, with thread-safe initialisation.
    // The reference stays valid for the rest of the program.
    static const std::vector<Place> table = makeControls();
    return table;
}

const std::vector<Place>& otherChildren()
{
    static const std::vector<Place> table = makeOtherChildren();
    return table;
}

const Place& find (const juce::String& name)
{
    // controls() is searched first, so a name present in both tables would resolve to its controls
    // entry. The match is case-sensitive and runs linearly over the 82 entries.
    for (const auto* table : { &controls(), &otherChildren() })
        for (const auto& p : *table)
            if (name == p.name)
                return p;

    // Asserts only in debug builds. Otherwise the caller gets the static place with zero bounds,
    // which scales to an empty rectangle at the origin.
    jassertfalse;
    static const Place none { "", Kind::panel, Section::all, {} };
    return none;
}

// Each value is rounded on its own, so a right edge is round(x) + round(w), not round(x + w).
// Adjacent children can meet with a one-pixel gap or overlap at some scales.
juce::Rectangle<int> scaledBounds (juce::Rectangle<float> design, float sx, float sy)
{
    return { juce::roundToInt (sx * design.getX()), juce::roundToInt (sy * design.getY()),
             juce::roundToInt (sx * design.getWidth()), juce::roundToInt (sy * design.getHeight()) };
}

// The two scales are separate, so a window off the 850 : 663 ratio stretches children unevenly. At
// 1700 x 1326 both scales are 2, and presetBox (331.5, 64, 187, 20.5) becomes (663, 128, 374, 41).
juce::Rectangle<int> boundsInEditor (juce::Rectangle<float> design, int editorWidth, int editorHeight)
{
    return scaledBounds (design, (float) editorWidth / (float) designWidth, (float) editorHeight / (float) designHeight);
}
}
