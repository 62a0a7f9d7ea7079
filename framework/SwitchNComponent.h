#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce::tesk
{

/** A vertical switch with N named positions, one of them current. The positions are square
    cells of side height / N in a column on the left edge, position 0 at the top. A click
    selects the position under the pointer (or advances, see the flags); listeners are told
    asynchronously, so several changes before the message loop runs give one call.
    Message thread only. */
class SwitchNComponent : public Component,
                         public AsyncUpdater
{
public:
    enum ColourIds
    {
        selectedColourId = 0x1007000,
        textColourId     = 0x1007001,
        outlineColourId  = 0x1007002
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void switchNComponentChanged (SwitchNComponent* source) = 0;
    };

    explicit SwitchNComponent (const StringArray& positionNames = {});
    ~SwitchNComponent() override;

    int getNumPositions() const noexcept { return positionNames.size(); }
    int getCurrentPosition() const noexcept { return currentPosition.load(); }
    int getHoveredPosition() const noexcept { return hoveredPosition.load(); }
    /** The position's name, empty outside 0 .. N - 1. */
    String getPositionName (int index) const;

    void setPositionNames (const StringArray& names);

    /** Only while active: stores the index and repaints; any notification other than
        dontSendNotification is delivered asynchronously. */
    void setCurrentPosition (int index, NotificationType notification);

    /** An inactive switch ignores the mouse and setCurrentPosition(). */
    void setActive (bool shouldBeActive) noexcept { active = shouldBeActive; }
    bool isActive() const noexcept { return active; }

    /** With gaps the height is split into 2N - 1 bands, the odd ones being gaps between
        positions; a click in a gap advances to the next position. */
    void setGapsBetweenPositions (bool shouldHaveGaps) noexcept { gapsBetweenPositions = shouldHaveGaps; }
    /** Every click advances to the next position, wrapping. */
    void setClickCycles (bool shouldCycle) noexcept { clickCycles = shouldCycle; }

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    /** The position at a pointer height, -1 for a gap between positions. */
    int getPositionAt (float y) const noexcept;

    void handleAsyncUpdate() override;
    void paint (Graphics&) override;
    void mouseMove (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent&) override;

private:
    bool hasGaps() const noexcept { return gapsBetweenPositions && getNumPositions() >= 2; }
    void setHoveredPosition (int index);

    StringArray positionNames;
    std::atomic<int> currentPosition { 0 };
    std::atomic<int> hoveredPosition { -1 };
    bool active = true;
    bool gapsBetweenPositions = false;
    bool clickCycles = false;
    // A plain list: GCC flags JUCE's ListenerList iteration as a dangling pointer.
    Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchNComponent)
};

} // namespace juce::tesk
