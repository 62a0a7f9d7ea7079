/*
 * Tracks which registered component the pointer rests on and turns that into help. Mouse events
 * set the hovered identifier and restart the show timer. The show timer's callback shows or hides
 * the bubble and publishes the identifier, and the visibility timer clears everything while this
 * component or its parent is hidden. The four item arrays are parallel and share indices, while
 * helpTexts is indexed by identifier.
 */
#include "framework/InteractiveHelpComponent.h"

namespace juce::tesk
{

InteractiveHelpComponent::InteractiveHelpComponent (bool showBubblesToUse)
    : helpBubble (std::make_unique<HelpBubbleComponent>()),
      showBubbles (showBubblesToUse)
{
    // Clicks pass through to the components below; events arrive instead through the mouse
    // listeners on the items.
    setInterceptsMouseClicks (false, false);
    // The visibility timer runs for the component's whole life; the show timer starts only on
    // hover.
    startTimer (visibilityTimerId, visibilityCheckMs);
}

InteractiveHelpComponent::~InteractiveHelpComponent()
{
    // Both timers stop first so that no callback runs on members being torn down.
    stopTimer (showTimerId);
    stopTimer (visibilityTimerId);

    helpBubble->hide();
    // The bubble's window comes off the desktop before the bubble itself is reset below.
    helpBubble->removeFromDesktop();

    // keepMouseListener is parallel to helpComponents, so index i pairs each flag with its
    // component.
    for (int i = 0; i < helpComponents.size(); ++i)
        if (keepMouseListener[i] == 0)
            helpComponents.getUnchecked (i)->removeMouseListener (this);

    helpComponents.clear();
    bubbleTargets.clear();
    helpIds.clear();
    keepMouseListener.clear();
    helpBubble.reset();
}

void InteractiveHelpComponent::setHelpText (int helpId, const String& text)
{
    if (helpId >= 0)
        helpTexts.set (helpId, text);
}

void InteractiveHelpComponent::addHelpItem (Component* component, int helpId, Component* bubbleTarget,
                                            bool keepListener)
{
    // A null component is not registered, so the four arrays keep the same length.
    if (component == nullptr)
        return;

    helpComponents.add (component);
    bubbleTargets.add (bubbleTarget);
    helpIds.add (helpId);
    keepMouseListener.add (keepListener ? 1 : 0);
    // Passing true also sends the events of the item's nested children here.
    component->addMouseListener (this, true);
}

int InteractiveHelpComponent::findItemFor (const Component* eventComponent) const
{
    if (eventComponent == nullptr)
        return -1;

    auto* parent = eventComponent->getParentComponent();
    // Only the direct parent is tested, so components nested deeper inside a combo box match no
    // item.
    const auto parentIsComboBox = dynamic_cast<const ComboBox*> (parent) != nullptr;

    // The inner parts of a combo box count as the combo box.
    for (int i = 0; i < helpComponents.size(); ++i)
        if (helpComponents.getUnchecked (i) == eventComponent || (parentIsComboBox && helpComponents.getUnchecked (i) == parent))
            return i;

    return -1;
}

void InteractiveHelpComponent::mouseMove (const MouseEvent& e)
{
    const auto item = helpEnabled ? findItemFor (e.eventComponent) : -1;

    if (item >= 0)
    {
        hoveredHelpId = helpIds[item];
        // Each move restarts the show timer, so help appears only once the pointer has been still
        // for the delay.
        startTimer (showTimerId, helpBubble->isVisible() ? bubbleDelayMs : hoverDelayMs());
    }
    else if (hoveredHelpId.load() != -1)
    {
        // Moving onto no item while one was hovered clears the hover, with the short bubble delay.
        clearHover (bubbleDelayMs);
    }
}

void InteractiveHelpComponent::mouseExit (const MouseEvent& e)
{
    if (hoveredHelpId.load() == -1)
        return;

    // Within the item's bounds: Component::contains would also ask the window, which an item
    // of a component not (yet) on the desktop does not have.
    for (auto* component : helpComponents)
        if (component->getLocalBounds().toFloat().contains (component->getLocalPoint (e.eventComponent, e.position)))
            return;

    // Once the pointer is outside every item, the ordinary hover delay passes before the show
    // timer hides the bubble.
    clearHover (hoverDelayMs());
}

void InteractiveHelpComponent::clearHover (int delayMs)
{
    hoveredHelpId = -1;
    currentHelpText.clear();
    // The show timer then runs showHelp with no hovered identifier, which hides the bubble.
    startTimer (showTimerId, delayMs);

    // Listeners learn of the cleared hover at once, ahead of the timer.
    if (shownHelpId != -1)
        publish (-1);
}

void InteractiveHelpComponent::publish (int helpId)
{
    // Repeats send nothing, so the visibility timer can publish on every tick without flooding
    // listeners.
    if (helpId == shownHelpId)
        return;

    shownHelpId = helpId;
    sendChangeMessage();
}

void InteractiveHelpComponent::hideBubble()
{
    helpBubble->hide();
    currentHelpText.clear();
}

void InteractiveHelpComponent::timerCallback (int timerID)
{
    if (timerID == showTimerId)
    {
        // The show timer acts as a one-shot: it is stopped here and restarted only by the next
        // mouse event.
        stopTimer (showTimerId);
        showHelp();
        return;
    }

    auto* parent = getParentComponent();

    if (! isVisible() || (parent != nullptr && ! parent->isVisible()))
    {
        hideBubble();
        publish (-1);
    }
    else
    {
        // While visible, the hovered identifier is published on each tick, which can happen before
        // the show delay ends.
        publish (hoveredHelpId.load());
    }
}

void InteractiveHelpComponent::showHelp()
{
    const auto h = hoveredHelpId.load();

    // Without bubbles only the text is taken; with bubbles, an empty text hides the bubble instead
    // of showing an empty one.
    if (h < 0)
        hideBubble();
    else if (! showBubbles)
        currentHelpText = helpTexts[h];
    else if (helpTexts[h].isEmpty())
        hideBubble();
    else
        showBubbleFor (h);

    publish (h);
}

void InteractiveHelpComponent::showBubbleFor (int helpId)
{
    // The first item with the identifier gives the target, so items sharing an identifier point
    // the bubble at the first one registered.
    const auto item = helpIds.indexOf (helpId);

    if (item < 0)
        return;

    AttributedString text;
    text.append (helpTexts[helpId], helpFont, Colours::white);

    // The bubble points at the item's own component unless a separate target was given.
    auto* target = bubbleTargets[item] != nullptr ? bubbleTargets[item] : helpComponents[item];

    // The window is temporary and does not take key presses.
    if (! helpBubble->isOnDesktop())
        helpBubble->addToDesktop (ComponentPeer::windowIsTemporary | ComponentPeer::windowIgnoresKeyPresses);

    // It has no expiry; the next click while it shows removes it.
    helpBubble->showAt (target, text, 0, true);
    currentHelpText = helpTexts[helpId];
}

} // namespace juce::tesk
