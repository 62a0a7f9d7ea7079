#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

class SwitchNComponent;

/** Mixin of the framework's look-and-feels: a look-and-feel class inherits it beside one of
    JUCE's look-and-feels. A SwitchNComponent paints only through it; a switch whose
    look-and-feel lacks it paints nothing.

    The static routines are the drawing that the look-and-feels built on it share; they take
    the look-and-feel explicitly so that each keeps JUCE's virtual hooks (label font and
    border, tick box). */
class CustomLookAndFeelGeneral
{
public:
    virtual ~CustomLookAndFeelGeneral() = default;

    virtual void drawSwitchNComponent (Graphics&, SwitchNComponent&) = 0;

    /** drawLabel draws the text with drawWrappedText instead of fitting it. */
    bool useWrappedLabelText = false;

    /** A column of square cells of side height / N on the left edge, the current one filled,
        the hovered one tinted, each position's name to the right of its cell. Draws nothing
        without positions or when a cell would be less than a pixel high. */
    static void paintSwitch (Graphics&, SwitchNComponent&);

    /** JUCE's standard label drawing, but with wrapped (never squeezed) text when asked. */
    static void paintLabel (Graphics&, Label&, LookAndFeel&, bool wrapText);

    /** Tick box at the left with the text after it, or centred without text; no focus outline. */
    static void paintTickBoxToggle (Graphics&, ToggleButton&, LookAndFeel&, bool highlighted, bool down);

    /** Multi-line text, never squeezed or cut with an ellipsis: broken into lines at the area's
        width, lines that would start below the area dropped (a line that starts inside is
        drawn whole), the block placed vertically by the justification. */
    static void drawWrappedText (Graphics&, const String& text, Rectangle<int> area, Justification);

    /** The glyphs drawWrappedText draws, in the given font. */
    static GlyphArrangement layoutWrappedText (const Font&, const String& text, Rectangle<int> area, Justification);
};

} // namespace juce::tesk
