/*
 * Draws the update overlay's button at any size by scaling every measure from one design width,
 * and keeps the highlight's opacity in step with the mouse events it receives. Each mouse event
 * and each caption change stores one value and repaints. Paint sizes the caption font from the
 * current width, so the font is only right after a paint.
 */
#include "editor/BigButton.h"

#include "editor/TextFaces.h"

namespace juce::tesk
{

namespace
{
    // The design's width; every size scales with width / buttonDesignWidth.
    constexpr float buttonDesignWidth = 84.0f;
    constexpr float captionHeight = 14.0f;
    constexpr float captionKerning = 0.04f;
}

BigButton::BigButton()
    : captionFont (TextFaces::regular (captionHeight, captionKerning))
{
}

BigButton::~BigButton() = default;

void BigButton::mouseEnter (const MouseEvent&) { setHighlightAlpha (hoverAlpha); }
void BigButton::mouseExit (const MouseEvent&)  { setHighlightAlpha (restAlpha); }
void BigButton::mouseDown (const MouseEvent&)  { setHighlightAlpha (pressedAlpha); }
void BigButton::mouseUp (const MouseEvent&)    { setHighlightAlpha (restAlpha); }

void BigButton::paint (Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // At a width of 168 the scale is 2: the caption is 28 high, the outline 2 thick and inset by
    // 2, and its corners have radius 4.
    const auto s = w / buttonDesignWidth;

    captionFont.setHeight (captionHeight * s);
    captionFont.setExtraKerningFactor (captionKerning * s);

    g.setColour (Colour (0x80000000));
    g.drawRoundedRectangle (s, s, w - 2.0f * s, h - 2.0f * s, 2.0f * s, s);

    g.setColour (Colour (0xb2000000));
    g.setFont (captionFont);
    g.drawText (caption, Rectangle<float> (0.0f, 0.0f, w, h), Justification::centred, true);

    g.setColour (Colours::black.withAlpha (highlightAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f * s);
}

void BigButton::setHighlightAlpha (float alpha)
{
    highlightAlpha = alpha;
    repaint();
}

void BigButton::setText (const String& newCaption)
{
    caption = newCaption;
    repaint();
}

} // namespace juce::tesk
