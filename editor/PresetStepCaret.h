#pragma once

#include "editor/FontAwesomeIcons.h"

/** The caret of a preset-step button: a glyph twice the button's width, centred, dark at rest
    and grey while the mouse is over the button or presses it. Its toggle state is not drawn. */
inline void drawPresetStepCaret (juce::Graphics& g, const juce::Button& button, bool highlighted, juce::juce_wchar caret)
{
    const auto area = button.getLocalBounds().toFloat();
    g.setColour (juce::Colour (highlighted ? 0xff5b5b5cu : 0xff1a1a1cu));
    juce::tesk::FontAwesomeIcons::drawGlyph (g, caret, area, area.getWidth() * 2.0f);
}
