/*
 * Draws the next-preset button as a right caret through the shared preset-step drawing, passing on
 * only the hover flag.
 */
#include "editor/NextPresetLAF.h"

#include "editor/PresetStepCaret.h"

NextPresetLAF::~NextPresetLAF() = default;

void NextPresetLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    drawPresetStepCaret (g, button, shouldDrawButtonAsHighlighted, caretRight);
}
