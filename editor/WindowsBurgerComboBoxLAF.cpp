/*
 * Draws the whole combo box as the bars glyph in a dark colour, ignoring the box's button and
 * state.
 */
#include "editor/WindowsBurgerComboBoxLAF.h"

WindowsBurgerComboBoxLAF::~WindowsBurgerComboBoxLAF() = default;

void WindowsBurgerComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    g.setColour (juce::Colour (0xff1a1a1c));
    drawGlyph (g, bars, { 0.0f, 0.0f, (float) width, (float) height });
}
