#pragma once

#include "framework/HelpBubbleComponent.h"

#include <atomic>
#include <memory>

namespace juce::tesk
{

/** Hover help. Registered components report their mouse moves to it; once the pointer rests
    on one for a short delay, the component's help text is shown in a bubble pointing at it
    (showBubbles) or only published: listeners get a change message whenever the shown help
    identifier changes and read getCurrentHelpText().

    Delays: 10 ms with bubbles (and whenever a bubble is already up, so that moving from one
    item to the next switches at once), 250 ms when only publishing. A second timer, every
    200 ms, clears the help when this component or its parent is hidden.

    Configuration: help texts by identifier (setHelpText), then items (addHelpItem) with their
    identifier, an optional component for the bubble to point at, and whether to leave this
    component among the item's mouse listeners on destruction (for items that may already be
    gone by then). The bubble goes on the desktop the first time it is shown. Message thread
    only; the hovered identifier is atomic so that other threads may read it. */
class InteractiveHelpComponent : public Component,
                                 public MultiTimer,
                                 public ChangeBroadcaster
{
public:
    enum TimerIds { showTimerId = 1, visibilityTimerId = 2 };

    static constexpr int bubbleDelayMs = 10;
    static constexpr int publishDelayMs = 250;
    static constexpr int visibilityCheckMs = 200;

    explicit InteractiveHelpComponent (bool showBubblesToUse = true);
    ~InteractiveHelpComponent() override;

    void setHelpText (int helpId, const String& text);
    /** Registers an item; its mouse moves, and those of its children, count as hovering it. */
    void addHelpItem (Component* component, int helpId, Component* bubbleTarget = nullptr,
                      bool keepMouseListener = false);

    void setHelpEnabled (bool shouldBeEnabled) noexcept  { helpEnabled = shouldBeEnabled; }
    void setHelpFont (const Font& font)                  { helpFont = font; }

    String getCurrentHelpText() const                    { return currentHelpText; }
    int getHoveredHelpId() const noexcept                { return hoveredHelpId.load(); }
    int getShownHelpId() const noexcept                  { return shownHelpId; }
    bool isShowingBubbles() const noexcept               { return showBubbles; }
    HelpBubbleComponent& getBubble() noexcept            { return *helpBubble; }

    void mouseMove (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void timerCallback (int timerID) override;

    void paint (Graphics&) override {}
    void resized() override {}

private:
    int hoverDelayMs() const noexcept  { return showBubbles ? bubbleDelayMs : publishDelayMs; }
    int findItemFor (const Component* eventComponent) const;
    void clearHover (int delayMs);
    void publish (int helpId);
    void hideBubble();
    void showHelp();
    void showBubbleFor (int helpId);

    std::unique_ptr<HelpBubbleComponent> helpBubble;
    StringArray helpTexts;
    String currentHelpText;
    Array<Component*> helpComponents;
    Array<Component*> bubbleTargets;
    Array<int> helpIds;
    Array<int> keepMouseListener;
    std::atomic<int> hoveredHelpId { -1 };
    int shownHelpId = -1;
    bool showBubbles = true;
    bool helpEnabled = true;
    Font helpFont { 14.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveHelpComponent)
};

} // namespace juce::tesk
