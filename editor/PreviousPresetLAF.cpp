/*
 * Draws the previous-preset button as a left caret through the shared preset-step drawing, passing
 * on only the hover flag.
 */
#include "editor/PreviousPresetLAF.h"

#include "editor/PresetStepCaret.h"

PreviousPresetLAF::~PreviousPresetLAF() = default;

void PreviousPresetLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    drawPresetStepCaret (g, button, shouldDrawButtonAsHighlighted, caretLeft);
}
