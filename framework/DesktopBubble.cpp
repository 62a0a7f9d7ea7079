#include "framework/DesktopBubble.h"

namespace juce::tesk
{

DesktopBubble::DesktopBubble (int fadeOutLengthMs, int desktopStyleFlags)
    : BubbleMessageComponent (fadeOutLengthMs),
      styleFlags (desktopStyleFlags)
{
}

void DesktopBubble::visibilityChanged()
{
    BubbleMessageComponent::visibilityChanged();

    // Called before the component's window, if it has one, is shown or hidden: a window made
    // here is made visible at once, and one removed here is simply gone.
    if (isVisible() && ! isOnDesktop())
        addToDesktop (styleFlags);
    else if (! isVisible() && isOnDesktop())
        removeFromDesktop();
}

} // namespace juce::tesk
