/*
 * Draws the HQ toggle's label with one bold font that the look keeps and resizes on each paint to
 * the button's width.
 */
#include "editor/HQLAF.h"

#include "editor/TextFaces.h"

HQLAF::HQLAF()
    : labelFont (juce::tesk::TextFaces::bold (juce::Font().getHeight(), 0.0f))
{
}

HQLAF::~HQLAF() = default;

void HQLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto width = (float) button.getWidth();
    // A 40-wide button gets text 24 high.
    labelFont.setHeight (width * 0.6f);

    // Off and hovered gives 0.5 x 0.9 = 0.45.
    const auto alpha = (button.getToggleState() ? 1.0f : 0.5f) * (button.isMouseOver (false) ? 0.9f : 1.0f);

    g.setFont (labelFont);
    g.setColour (juce::Colour (0xff1a1a1c).withAlpha (alpha));
    g.drawFittedText ("HQ", button.getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}
