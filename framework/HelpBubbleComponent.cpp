/*
 * Shows a laid-out text inside a bubble. showAt builds the layout and places the bubble, and the
 * timer then hides it on a new mouse click or once the expiry time has passed. The content size
 * and the painting both use the layout plus the padding.
 */
#include "framework/HelpBubbleComponent.h"

namespace juce::tesk
{

HelpBubbleComponent::HelpBubbleComponent (float horizontalPadding, float verticalPadding)
    : paddingX (horizontalPadding), paddingY (verticalPadding)
{
    // Keeps the bubble in front of other components.
    setAlwaysOnTop (true);
}

HelpBubbleComponent::~HelpBubbleComponent()
{
    // The timer is stopped before the members it reads are destroyed.
    stopTimer();
}

void HelpBubbleComponent::showAt (Component* target, const AttributedString& text, int millisecondsBeforeRemoving,
                                  bool removeWhenMouseClicked)
{
    // The layout is built before positioning, since setPosition asks getContentSize, which reads
    // the layout.
    textLayout.createLayoutWithBalancedLineLengths (text, maximumTextWidth);

    // Content 15 pixels from the target's edges, with an arrow of 10.
    if (target != nullptr)
        setPosition (target, 15, 10);

    setAlpha (1.0f);
    setVisible (true);

    // An expiry of 0 stands for none, so a time of 0 or less never hides the bubble.
    expiryTime = millisecondsBeforeRemoving > 0 ? Time::getMillisecondCounter() + (uint32) millisecondsBeforeRemoving : 0;
    // The desktop's click count at show time; the timer compares against it. When clicks must not
    // count, 0xfffff is added, putting the threshold that many clicks ahead.
    mouseClickCounter = Desktop::getInstance().getMouseButtonClickCounter();

    // Clicks made while the bubble is not on screen must not remove it.
    if (! (removeWhenMouseClicked && isShowing()))
        mouseClickCounter += 0xfffff;

    startTimer (clickCheckIntervalMs);
    repaint();
}

void HelpBubbleComponent::hide()
{
    stopTimer();
    setVisible (false);
}

void HelpBubbleComponent::timerCallback()
{
    // Any click since showAt raises the desktop's counter above the stored one and hides the
    // bubble; otherwise a passed expiry time hides it.
    if (Desktop::getInstance().getMouseButtonClickCounter() > mouseClickCounter)
        hide();
    else if (expiryTime != 0 && Time::getMillisecondCounter() > expiryTime)
        hide();
}

void HelpBubbleComponent::getContentSize (int& width, int& height)
{
    // Each padding is the total for both sides, and paintContent puts half of it on each side.
    width = (int) (textLayout.getWidth() + paddingX);
    height = (int) (textLayout.getHeight() + paddingY);
}

void HelpBubbleComponent::paintContent (Graphics& g, int width, int height)
{
    g.setColour (findColour (TooltipWindow::textColourId));
    // With a width of 116 and paddingX 16, the text starts at x 8 and spans 100 pixels.
    textLayout.draw (g, Rectangle<float> (paddingX * 0.5f, paddingY * 0.5f,
                                          (float) width - paddingX, (float) height - paddingY));
}

} // namespace juce::tesk
