#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset box's look: a light drop-down menu (grey background inside a double border,
    light-blue highlight, a tick box, a chevron for sub-menus, an etched separator and fixed
    item sizes), and the box's own text in a bold face that scales with the box's height.
    The box itself is drawn by LookAndFeel_V4, without a background or an outline and with
    a dark arrow, so that the face's light preset window shows through behind the dark text. */
class WindowsComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    WindowsComboBoxLAF();
    ~WindowsComboBoxLAF() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    /** Box heights the box font's height and kerning are given for; they scale in proportion. */
    static constexpr float designBoxHeight = 25.0f;

private:
    void drawSeparator (juce::Graphics&, int width) const;
    void drawTick (juce::Graphics&, bool isHighlighted) const;
    void drawSubMenuChevron (juce::Graphics&, int width, int height);

    juce::Font menuFont;
    juce::Font boxFont;
    float menuFontHeight = 18.0f;
    float boxFontHeight = 17.0f;
    float boxFontKerning = 0.05f;
    float menuFontKerning = 0.0f;
    juce::Colour menuBackgroundColour { 0xfff2f2f2 };
    juce::Colour highlightColour { 0xff91c9f7 };
    juce::Colour textColour { 0xff383b3d };
    juce::Colour highlightedTextColour { 0xff383b3d };
    juce::Colour separatorColour { 0xffdfdfdf };
    juce::Colour separatorShadeColour { 0xffe4e4e4 };
    juce::Colour outerBorderColour { 0xffcccccc };
    juce::Colour innerBorderColour { 0xffe4e4e4 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsComboBoxLAF)
};
