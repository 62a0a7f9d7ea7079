// The table of design rectangles that the editor lays out from and the artwork generator
// prints from: complete, bound to real parameters, inside the pictures it belongs to, and
// scaled by the editor's rounding rule.

#include "editor/EditorLayout.h"
#include "processor/DriftowlAudioProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace editor_layout_tests
{

using EditorLayout::Kind;
using EditorLayout::Section;

// Walks the controls table and skips unbound places. Each bound name must be found among the
// processor's parameters, and set::insert returning false marks a name bound twice.
TEST (EditorLayout, BindsFiftyNineDistinctParametersWithTheirControlKinds)
{
    DriftowlAudioProcessor processor;
    std::set<juce::String> ids;
    int knobs = 0, littleKnobs = 0, hotspots = 0, switches = 0;

    for (const auto& place : EditorLayout::controls())
    {
        if (! place.isBound())
            continue;

        EXPECT_NE (processor.findParameter (place.name, true), nullptr) << place.name;
        EXPECT_TRUE (ids.insert (place.name).second) << place.name << " is bound twice";
        // Each bool adds 0 or 1. The four counts sum to 4 + 37 + 3 + 15 = 59, the number of
        // distinct ids, so each bound place must have one of these kinds.
        knobs += place.kind == Kind::knob;
        littleKnobs += place.kind == Kind::littleKnob;
        hotspots += place.kind == Kind::headKey;
        switches += place.kind == Kind::toggle || place.kind == Kind::power || place.kind == Kind::textButton;
    }

    EXPECT_EQ (ids.size(), 59u);
    EXPECT_EQ (knobs, 4);
    EXPECT_EQ (littleKnobs, 37);
    EXPECT_EQ (hotspots, 3);
    EXPECT_EQ (switches, 15);
    // RESERVED_0 must not be bound to any control.
    EXPECT_EQ (ids.count ("RESERVED_0"), 0u);
}

TEST (EditorLayout, SectionControlsLieOnTheirSectionsPanelAndEverythingOnTheFace)
{
    const std::pair<Section, const char*> panels[] = { { Section::heads, "HeadsBackground" }, { Section::tape, "TapeBackground" },
                                                       { Section::motor, "MotorBackground" } };
    const juce::Rectangle<float> face (0.0f, 0.0f, (float) EditorLayout::designWidth, (float) EditorLayout::designHeight);

    // Both tables are checked. Every place must lie within the design face, 0 .. designWidth by 0
    // .. designHeight.
    for (const auto* table : { &EditorLayout::controls(), &EditorLayout::otherChildren() })
        for (const auto& place : *table)
        {
            EXPECT_TRUE (face.contains (place.bounds)) << place.name;

            for (const auto& [section, panel] : panels)
            {
                // A section's panel place is itself in that section, so panels are excluded from
                // the check that everything else lies inside their panel. Main and output sections
                // have no panel to check against.
                if (place.section == section && place.kind != Kind::panel)
                {
                    EXPECT_TRUE (EditorLayout::find (panel).bounds.contains (place.bounds)) << place.name << " on " << panel;
                }
            }
        }

    // The head keys of the heads picture are the three on/off hotspots.
    for (auto* head : { "HEAD_1_ACTIVE", "HEAD_2_ACTIVE", "HEAD_3_ACTIVE" })
        EXPECT_TRUE (EditorLayout::find ("Taps").bounds.contains (EditorLayout::find (head).bounds)) << head;
}

// boundsInEditor scales a design rectangle to the editor size and rounds halves to even. The same
// INPUT rectangle gives 72 at 1275 x 994 (scale 1.5) and 36 at 638 x 497.
TEST (EditorLayout, ScaledBoundsRoundHalvesToEven)
{
    struct Case { const char* name; int width, height; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { "presetBox", 850, 663, { 332, 64, 187, 20 } },
        { "aboutHotspot", 850, 663, { 643, 64, 150, 82 } },
        { "inputMeter", 850, 663, { 659, 457, 64, 108 } },
        { "outputMeter", 850, 663, { 734, 458, 65, 106 } },
        { "head1Light", 850, 663, { 90, 204, 10, 10 } },
        { "INPUT", 1275, 994, { 350, 690, 72, 72 } },
        { "INPUT", 638, 497, { 175, 345, 36, 36 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditorLayout::boundsInEditor (EditorLayout::find (c.name).bounds, c.width, c.height), c.expected)
            << c.name << " at " << c.width << " x " << c.height;
}

} // namespace editor_layout_tests
