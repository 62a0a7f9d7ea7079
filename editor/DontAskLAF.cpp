/*
 * Scales the don't-ask toggle's outline and check glyph from a 16-unit design width, and draws the
 * glyph only while the toggle is on. checkArea is static, so the glyph's place can be computed
 * without a button.
 */
#include "editor/DontAskLAF.h"

namespace juce::tesk
{

namespace
{
    constexpr float tickBoxDesignWidth = 16.0f;
}

DontAskLAF::DontAskLAF() = default;
DontAskLAF::~DontAskLAF() = default;

Rectangle<int> DontAskLAF::checkArea (Rectangle<int> box)
{
    const auto w = (float) box.getWidth(), h = (float) box.getHeight();
    const auto s = w / tickBoxDesignWidth;
    // A 32 by 32 box gives a scale of 2 and a check area at (6, 6), 20 by 20: an inset of three
    // design units on each side.
    return { roundToInt (3.0f * s), roundToInt (3.0f * s), roundToInt (w - 6.0f * s), roundToInt (h - 6.0f * s) };
}

void DontAskLAF::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto s = w / tickBoxDesignWidth;

    g.setColour (Colour (0x80000000));
    g.drawRoundedRectangle (s, s, w - 2.0f * s, h - 2.0f * s, 2.0f * s, s);

    if (button.getToggleState())
    {
        const auto area = checkArea (button.getLocalBounds());
        drawGlyph (g, check, area.toFloat(), (float) area.getWidth());
    }
}

} // namespace juce::tesk
