#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** The text button of the update overlay's pages: a thin outline, a centred caption and a
    black highlight whose opacity follows the mouse. It does not act on clicks itself: its
    parent listens to its mouse events and decides. */
class BigButton : public Component
{
public:
    /** Highlight opacities at rest, hovered and pressed. */
    static constexpr float restAlpha = 0.01f;
    static constexpr float hoverAlpha = 0.05f;
    static constexpr float pressedAlpha = 0.0f;

    BigButton();
    ~BigButton() override;

    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;
    void mouseUp (const MouseEvent&) override;
    void paint (Graphics&) override;

    /** Stores the highlight's opacity (0..1) and repaints. */
    void setHighlightAlpha (float alpha);
    float getHighlightAlpha() const noexcept { return highlightAlpha; }

    /** Stores the caption and repaints. */
    void setText (const String& newCaption);
    const String& getText() const noexcept { return caption; }

    /** The caption font as the last paint sized it. */
    const Font& getCaptionFont() const noexcept { return captionFont; }

private:
    Font captionFont;
    float highlightAlpha = restAlpha;
    String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigButton)
};

} // namespace juce::tesk
