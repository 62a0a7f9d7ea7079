#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The editor's design rectangles: where every child of the editor sits, in units of the
    850 x 663 design size. The editor lays its children out from this table and the artwork
    generator prints every caption and scale from it, so a caption cannot drift away from
    its control. */
namespace EditorLayout
{
    constexpr int designWidth = 850;
    constexpr int designHeight = 663;

    /** The pictures are stored at twice the design size. */
    constexpr int pictureScale = 2;

    /** What a child is; the generator prints a different caption and scale for each kind. */
    enum class Kind
    {
        panel,        // a section's picture (MainBackground, HeadsBackground, ...)
        taps,         // the picture of the three heads
        knob,         // a large knob (Knob strip)
        littleKnob,   // a small knob (LittleKnob strip)
        toggle,       // a two-position switch bound to a parameter (Switch strip)
        power,        // the POWER switch (Power strip)
        textButton,   // HQ and ERASE_TAPE, drawn by their own looks
        headKey,      // an invisible click area bound to a head's on/off parameter
        hotspot,      // an invisible click area of the editor's own (About, close sections)
        tab,          // a section tab (Switch strip)
        comboBox,     // the preset box and the Prefs menu
        presetStep,   // the previous and next preset buttons
        meter,        // a VU dial
        light,        // one of the level or value lights
        updateButton  // shown only once an update is known
    };

    /** Where a child is visible: always, only in the main view, or only in one section. */
    enum class Section { all, main, heads, tape, motor, output };

    struct Place
    {
        const char* name;          // the parameter identifier of a bound control, or the child's name
        Kind kind;
        Section section;
        juce::Rectangle<float> bounds;   // design units

        bool isBound() const noexcept;
    };

    /** Every bound control and panel, in the editor's declaration (and z-) order. */
    const std::vector<Place>& controls();

    /** The other children with a rectangle of their own (tabs, preset bar, hotspots, meters,
        update button), in declaration order. */
    const std::vector<Place>& otherChildren();

    /** The place of the child named so in either table; jassert and an empty place if none. */
    const Place& find (const juce::String& name);

    /** The editor's layout rule: each design value times the scale, rounded to the nearest
        integer with halves to even. */
    juce::Rectangle<int> scaledBounds (juce::Rectangle<float> design, float sx, float sy);

    /** scaledBounds for an editor of the given size. */
    juce::Rectangle<int> boundsInEditor (juce::Rectangle<float> design, int editorWidth, int editorHeight);
}
