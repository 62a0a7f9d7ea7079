/*
 * Declares the next-preset toggle's look, which takes its caret glyphs and glyph drawing from
 * FontAwesomeIcons and overrides only the drawing of toggle buttons.
 */
#pragma once

#include "editor/FontAwesomeIcons.h"

/** The right-pointing caret of the next-preset button. */
class NextPresetLAF : public juce::LookAndFeel_V4,
                      public juce::tesk::FontAwesomeIcons
{
public:
    NextPresetLAF() = default;
    ~NextPresetLAF() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NextPresetLAF)
};
