/*
 * Paints the erase glyph from the button's own state and ignores the highlight and down flags it
 * is passed.
 */
#include "editor/EraseLAF.h"

EraseLAF::~EraseLAF() = default;

void EraseLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The on state wins over hover; isMouseOver (false) leaves child components out.
    const auto colour = button.getToggleState()     ? 0xffc32722u
                      : button.isMouseOver (false)  ? 0x80c32722u
                                                    : 0x99c32722u;
    const auto area = button.getLocalBounds().toFloat();

    g.setColour (juce::Colour (colour));
    drawGlyph (g, exclamationCircle, area, area.getWidth() * 0.5f);
}
