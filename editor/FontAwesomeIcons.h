#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** Base of the looks that draw icons: one process-wide icon typeface, made from the embedded
    icon font on first use, and the drawing of one glyph of it. */
class FontAwesomeIcons
{
public:
    /** The glyphs the editor and the update overlay draw. */
    static constexpr juce_wchar check = 0xf00c;
    static constexpr juce_wchar cross = 0xf00d;
    static constexpr juce_wchar refresh = 0xf021;
    static constexpr juce_wchar exclamationCircle = 0xf06a;
    static constexpr juce_wchar bars = 0xf0c9;
    static constexpr juce_wchar caretLeft = 0xf0d9;
    static constexpr juce_wchar caretRight = 0xf0da;

    /** The icon typeface, made once for the process; safe when several threads ask first. It
        lives until the module is unloaded. */
    static Typeface::Ptr getIconTypeface();

    /** The icon font at a height. */
    static Font getIconFont (float height);

    /** Draws one glyph centred in `area` at a font height of the area's width, in the
        context's current colour. */
    static void drawGlyph (Graphics&, juce_wchar glyph, Rectangle<float> area);

    /** The same at a given font height. */
    static void drawGlyph (Graphics&, juce_wchar glyph, Rectangle<float> area, float height);
};

} // namespace juce::tesk
