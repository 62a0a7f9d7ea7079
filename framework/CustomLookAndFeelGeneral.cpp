/*
 * Draws an n-position switch, a label and a tick-box toggle, plus word-wrapped text that is
 * trimmed to its area and aligned vertically. When wrapping is requested, paintLabel() hands the
 * text to drawWrappedText(). drawWrappedText() uses layoutWrappedText() to place the glyphs, drop
 * lines that start below the area and shift the rest by the vertical justification.
 */
#include "framework/CustomLookAndFeelGeneral.h"

#include "framework/SwitchNComponent.h"

namespace juce::tesk
{

void CustomLookAndFeelGeneral::paintSwitch (Graphics& g, SwitchNComponent& sw)
{
    const auto n = sw.getNumPositions();

    if (n < 1)
        return;

    // Cells are square and stacked from the top, each the height divided by n with integer
    // division. A switch shorter than n pixels draws nothing.
    const auto cell = sw.getHeight() / n;

    if (cell < 1)
        return;

    // The hovered cell is tinted at 13 of 255 of the selection colour.
    constexpr uint8 hoverAlpha = 13;
    const auto selected = sw.findColour (SwitchNComponent::selectedColourId);

    for (int i = 0; i < n; ++i)
    {
        // Cells start 1 pixel down, and each outline is 2 pixels shorter than its cell, leaving a
        // gap between neighbours.
        const auto top = 1 + i * cell;

        g.setColour (sw.findColour (SwitchNComponent::outlineColourId));
        g.drawRect (Rectangle<float> (0.0f, (float) top, (float) cell, (float) (cell - 2)), 1.0f);

        // The fill sits 2 pixels inside the outline: a 20-pixel cell gets a fill 16 wide and 14
        // high.
        const Rectangle<int> fill (2, top + 2, cell - 4, cell - 6);

        // When the selected and hovered cells are the same, the selection colour wins.
        if (i == sw.getCurrentPosition())
        {
            g.setColour (selected);
            g.fillRect (fill);
        }
        else if (i == sw.getHoveredPosition())
        {
            g.setColour (selected.withAlpha (hoverAlpha));
            g.fillRect (fill);
        }
    }

    // Names are at most 14 pixels high, smaller when the cells are.
    g.setColour (sw.findColour (SwitchNComponent::textColourId));
    // Example: 10-pixel cells give a 10-pixel font; 30-pixel cells give a 14-pixel font.
    g.setFont ((float) jmin (cell, 14));

    // Each name starts 5 pixels right of the square cells, takes the remaining width and fits on
    // one line.
    for (int i = 0; i < n; ++i)
        g.drawFittedText (sw.getPositionName (i), cell + 5, i * cell, sw.getWidth() - cell - 5, cell,
                          Justification::centredLeft, 1);
}

void CustomLookAndFeelGeneral::paintLabel (Graphics& g, Label& label, LookAndFeel& lf, bool wrapText)
{
    g.fillAll (label.findColour (Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        // A disabled label draws its text and outline at half alpha.
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = lf.getLabelFont (label);

        g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto area = lf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        if (wrapText)
        {
            drawWrappedText (g, label.getText(), area, label.getJustificationType());
        }
        else
        {
            // A font of no height fits one line rather than dividing by zero.
            const auto lines = font.getHeight() > 0.0f ? (int) ((float) area.getHeight() / font.getHeight()) : 1;
            // Example: an area 40 high with a 15-pixel font allows 2 lines; the minimum is always
            // 1.
            g.drawFittedText (label.getText(), area, label.getJustificationType(), jmax (1, lines),
                              label.getMinimumHorizontalScale());
        }

        g.setColour (label.findColour (Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds().toFloat(), 1.0f);
}

void CustomLookAndFeelGeneral::paintTickBoxToggle (Graphics& g, ToggleButton& button, LookAndFeel& lf,
                                                   bool highlighted, bool down)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const auto hasText = button.getButtonText().isNotEmpty();

    // Text at three quarters of the height up to 15 pixels; the box a fifth larger than the text.
    const auto fontSize = jmin (0.75f * h, 15.0f);
    // Example: a height of 30 gives a 15-pixel font (the cap) and an 18-pixel box; a height of 16
    // gives a 12-pixel font and a 14.4-pixel box.
    const auto tick = 1.2f * fontSize;
    // With text, the box sits 4 pixels from the left; without text, it is centred horizontally.
    const auto x = hasText ? 4.0f : (w - tick) * 0.5f;

    lf.drawTickBox (g, button, x, (h - tick) * 0.5f, tick, tick, button.getToggleState(), button.isEnabled(),
                    highlighted, down);

    if (! hasText)
        return;

    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (fontSize);

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 10 pixels right of the box's width.
    const auto margin = roundToInt (tick) + 10;
    // The width cannot go negative on narrow buttons, and up to 10 lines are allowed.
    g.drawFittedText (button.getButtonText(), margin, 0, jmax (0, button.getWidth() - margin - 2), button.getHeight(),
                      Justification::centredLeft, 10);
}

GlyphArrangement CustomLookAndFeelGeneral::layoutWrappedText (const Font& font, const String& text,
                                                              Rectangle<int> area, Justification justification)
{
    GlyphArrangement glyphs;

    if (text.isEmpty() || area.isEmpty())
        return glyphs;

    const auto ascent = font.getAscent();
    const auto bottom = (float) area.getBottom();

    // The first baseline is one ascent below the area's top, so the first line's tops touch the
    // top edge.
    glyphs.addJustifiedText (font, text, (float) area.getX(), (float) area.getY() + ascent,
                             (float) area.getWidth(), justification, 0.0f);

    // Lines that would start below the area go; one that starts inside stays whole.
    auto kept = glyphs.getNumGlyphs();

    // Glyphs are dropped from the end while their line top (baseline minus ascent) lies below the
    // area. A line whose top is inside stays even if its descenders overflow.
    while (kept > 0 && glyphs.getGlyph (kept - 1).getBaselineY() - ascent > bottom)
        --kept;

    // A count of -1 removes every glyph from kept to the end.
    glyphs.removeRangeOfGlyphs (kept, -1);

    if (kept == 0)
        return glyphs;

    const auto vertical = justification.getOnlyVerticalFlags();
    // The text's lowest point is the last glyph's baseline plus the descent.
    const auto lastBottom = glyphs.getGlyph (kept - 1).getBaselineY() + font.getDescent();
    auto shift = bottom - lastBottom;

    // Top keeps the layout as it is, bottom moves the last line onto the area's bottom, and any
    // other vertical flag centres with half the slack. The shift is negative when the text
    // overflows.
    if (vertical == Justification::top)
        shift = 0.0f;
    else if (vertical != Justification::bottom)
        shift *= 0.5f;

    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, shift);
    return glyphs;
}

void CustomLookAndFeelGeneral::drawWrappedText (Graphics& g, const String& text, Rectangle<int> area,
                                                Justification justification)
{
    // Nothing is laid out when the area lies outside the current clip.
    if (text.isEmpty() || area.isEmpty() || ! g.clipRegionIntersects (area))
        return;

    layoutWrappedText (g.getCurrentFont(), text, area, justification).draw (g);
}

} // namespace juce::tesk
