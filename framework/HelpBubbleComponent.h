#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** The hover help's speech bubble: a text laid out with balanced line lengths at most 256
    pixels wide, drawn in a rounded bubble that points at a component. Like JUCE's message
    bubble it can expire after a time and vanish on the next mouse click, checked by a 77 ms
    timer; its content is the text plus a horizontal and a vertical padding. */
class HelpBubbleComponent : public BubbleComponent,
                            private Timer
{
public:
    explicit HelpBubbleComponent (float horizontalPadding = 16.0f, float verticalPadding = 12.0f);
    ~HelpBubbleComponent() override;

    /** Lays the text out, points at the target and shows the bubble. A time of 0 or less never
        expires; removeWhenMouseClicked only counts clicks while the bubble is showing. */
    void showAt (Component* target, const AttributedString& text, int millisecondsBeforeRemoving,
                 bool removeWhenMouseClicked);

    void hide();

    const TextLayout& getTextLayout() const noexcept  { return textLayout; }

    void getContentSize (int& width, int& height) override;
    void paintContent (Graphics&, int width, int height) override;

private:
    void timerCallback() override;

    /** Text lines are balanced within this width (as JUCE's message bubble does). */
    static constexpr float maximumTextWidth = 256.0f;
    static constexpr int clickCheckIntervalMs = 77;

    TextLayout textLayout;
    float paddingX, paddingY;
    uint32 expiryTime = 0;
    int mouseClickCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBubbleComponent)
};

} // namespace juce::tesk
