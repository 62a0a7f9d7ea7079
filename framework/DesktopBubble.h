#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce::tesk
{

/** A message bubble that floats on the desktop only while it is visible: showing it puts it
    on the desktop with the style flags given, hiding it (by setVisible, a click or its fade)
    takes it off again. Every window on the desktop runs a repaint timer of its own at the
    display's refresh rate, shown or hidden, so a bubble kept on the desktop would wake the
    message thread a hundred times a second for a window that is hidden nearly all the time
    (JUCE's tooltip window leaves the desktop when hidden for the same reason). Its placement
    is worked out in screen coordinates either way. Message thread only. */
class DesktopBubble : public BubbleMessageComponent
{
public:
    explicit DesktopBubble (int fadeOutLengthMs, int desktopStyleFlags = 0);

    void visibilityChanged() override;

private:
    const int styleFlags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesktopBubble)
};

} // namespace juce::tesk
