#include "editor/WindowsComboBoxLAF.h"

#include "editor/TextFaces.h"

using juce::Colour;
using juce::Font;
using juce::Graphics;

namespace
{
    juce::PathStrokeType thinStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }

    // Layout of a menu item, in pixels: the highlight inset, the icon column and the gap
    // before the text, the separator's left end and inset, and the sub-menu chevron's inset.
    constexpr int highlightInset = 4;
    constexpr int iconColumnWidth = 10;
    constexpr int textIndent = 30;
    constexpr int separatorHeight = 13, separatorWidth = 50;
    constexpr float separatorStartX = 39.0f, separatorEndInset = 6.0f;
    constexpr int itemHeight = 27, itemExtraWidth = 120;
    constexpr int chevronInset = 20;
    constexpr float chevronEndInset = 9.5f;
}

WindowsComboBoxLAF::WindowsComboBoxLAF()
    : menuFont (juce::tesk::TextFaces::menu (18.0f, 0.0f)),
      boxFont (juce::tesk::TextFaces::bold (17.0f, 0.05f))
{
    // LookAndFeel_V4's box would be a dark slab under the dark text; the box shows the face's
    // light preset window instead, and its drop-down arrow takes the text's dark colour,
    // which stands out there as the default light one does not.
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::arrowColourId, Colour (0xff1a1a1c));
}

WindowsComboBoxLAF::~WindowsComboBoxLAF() = default;

void WindowsComboBoxLAF::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    g.setColour (menuBackgroundColour);
    g.fillRect (0, 0, width, height);
    g.setColour (outerBorderColour);
    g.drawRect (0, 0, width, height, 1);
    g.setColour (innerBorderColour);
    g.drawRect (1, 1, width - 2, height - 2, 1);
}

void WindowsComboBoxLAF::drawPopupMenuItem (Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const Colour*)
{
    const auto w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        drawSeparator (g, w);
        return;
    }

    if (isHighlighted && isActive)
    {
        g.setColour (highlightColour);
        g.fillRect (highlightInset, 0, w - 2 * highlightInset, h);
        g.setColour (highlightedTextColour);
    }
    else
    {
        g.setColour (isActive ? textColour : textColour.withAlpha ((juce::uint8) 0x40));
    }

    const auto margin = juce::jmin (w / 20, 5);
    juce::Rectangle<int> r (area.getX() + margin, area.getY(), juce::jmax (0, w - 2 * margin), juce::jmax (0, h));

    g.setFont (getPopupMenuFont());
    const auto iconArea = r.removeFromLeft (juce::jmin (iconColumnWidth, r.getWidth()));

    if (icon != nullptr)
        icon->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
        drawTick (g, isHighlighted);

    if (hasSubMenu)
        drawSubMenuChevron (g, w, h);

    r.removeFromLeft (juce::jmin (r.getWidth(), textIndent));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = getPopupMenuFont();
        shortcutFont.setHeight (juce::jlimit (0.1f, 10000.0f, shortcutFont.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}

void WindowsComboBoxLAF::drawSeparator (Graphics& g, int width) const
{
    // An etched line: a grey line with a faint lighter one under it.
    const auto end = (float) width - separatorEndInset;
    g.setColour (separatorColour);
    g.drawLine (separatorStartX, 6.0f, end, 6.0f);
    g.setColour (separatorShadeColour.withAlpha ((juce::uint8) 0x1a));
    g.drawLine (separatorStartX, 7.0f, end, 7.0f);
}

void WindowsComboBoxLAF::drawTick (Graphics& g, bool isHighlighted) const
{
    // The box is taller than an item and is cut off at the item's bottom edge.
    g.setColour (isHighlighted ? Colour (0xff54abf7) : highlightColour);
    g.fillRect (highlightInset, 0, 27, 40);

    // The text and the chevron that follow are drawn in the tick's colour too.
    g.setColour (textColour.withAlpha ((juce::uint8) 0xcc));
    juce::Path tick;
    tick.startNewSubPath (12.5f, 13.5f);
    tick.lineTo (16.0f, 17.0f);
    tick.lineTo (23.0f, 10.0f);
    g.strokePath (tick, thinStroke (2.5f));
}

void WindowsComboBoxLAF::drawSubMenuChevron (Graphics& g, int width, int height)
{
    const auto ascent = getPopupMenuFont().getAscent();
    const auto x = (float) (width - chevronInset);

    juce::Path chevron;
    chevron.startNewSubPath (x, chevronEndInset);
    chevron.lineTo (x + 0.25f * ascent, (float) height * 0.5f);
    chevron.lineTo (x, (float) height - chevronEndInset);
    g.strokePath (chevron, thinStroke (1.5f));
}

Font WindowsComboBoxLAF::getPopupMenuFont()
{
    menuFont.setHeight (menuFontHeight);
    menuFont.setExtraKerningFactor (menuFontKerning);
    return menuFont;
}

void WindowsComboBoxLAF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = separatorHeight;
        return;
    }

    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + itemExtraWidth;
    idealHeight = itemHeight;
}

int WindowsComboBoxLAF::getPopupMenuBorderSize()
{
    return 5;
}

Font WindowsComboBoxLAF::getComboBoxFont (juce::ComboBox&)
{
    return boxFont;
}

void WindowsComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto scale = (float) box.getHeight() / designBoxHeight;
    boxFont.setHeight (boxFontHeight * scale);
    boxFont.setExtraKerningFactor (boxFontKerning * scale);

    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (boxFont);
}

juce::PopupMenu::Options WindowsComboBoxLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // No item is pre-selected, and the menu is as wide as its widest item, not as the box.
    return juce::PopupMenu::Options()
        .withItemThatMustBeVisible (1)
        .withMinimumWidth (20)
        .withMaximumNumColumns (0)
        .withStandardItemHeight (0)
        .withTargetComponent (&box);
}
