/*
 * Makes the icon typeface from the embedded font bytes on first use and shares it for every icon
 * font and glyph drawing. getIconFont wraps that one typeface at a height, and both drawGlyph
 * overloads set such a font and draw the glyph as a one-character string.
 */
#include "editor/FontAwesomeIcons.h"

#include "DriftOwlResources.h"

namespace juce::tesk
{

Typeface::Ptr FontAwesomeIcons::getIconTypeface()
{
    // A function-local static is initialised exactly once, also under concurrent first calls.
    static const Typeface::Ptr typeface = Typeface::createSystemTypefaceFor (DriftOwlResources::fontawesome_otf,
                                                                             (size_t) DriftOwlResources::fontawesome_otfSize);
    return typeface;
}

Font FontAwesomeIcons::getIconFont (float height)
{
    Font font (getIconTypeface());
    font.setHeight (height);
    return font;
}

void FontAwesomeIcons::drawGlyph (Graphics& g, juce_wchar glyph, Rectangle<float> area)
{
    // The area's width becomes the font height: a 20 by 30 area draws the glyph 20 high.
    drawGlyph (g, glyph, area, area.getWidth());
}

void FontAwesomeIcons::drawGlyph (Graphics& g, juce_wchar glyph, Rectangle<float> area, float height)
{
    g.setFont (getIconFont (height));
    g.drawText (String::charToString (glyph), area, Justification::centred, true);
}

} // namespace juce::tesk
