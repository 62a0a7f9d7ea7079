#pragma once

#include "visualisation/AudioVisualisationComponent.h"

namespace juce::tesk
{

/** One refresh clock for many displays: instead of each display's own high-resolution timer,
    the clock's timer asks for an update, and the update (message thread) analyses every
    visible, enabled, running display in its list and repaints it when what it shows changed.

    A tick asks for no update while every shown display rests in silence (restsInSilence, as
    the last update found) and none was pushed sound since the last tick: a settled face in
    silence then wakes the message thread for nothing. Each display counts the refreshes so
    left out and makes them up before it next moves (catchUpRestingRefreshes), and the first
    tick after sound was pushed asks for an update again.

    The clock does not own the displays. A registered display's own timer is stopped; a
    display removed from the clock, or outliving it, gets its own timer back while its display
    stage runs. A display destroyed while registered removes itself first (in its destructor),
    so a tick never reaches it. The clock and its displays are created and destroyed on the
    message thread. */
class AudioVisualisationMasterClock : public HighResolutionTimer,
                                      public AsyncUpdater
{
public:
    /** Starts the clock at the given rate (at least 1 Hz). */
    explicit AudioVisualisationMasterClock (int refreshRateHz = 60);
    ~AudioVisualisationMasterClock() override;

    /** Registers a display (once; a display registered with another clock leaves it first). */
    void addDisplay (AudioVisualisationComponent* display);
    /** Unregisters a display, which then runs its own timer again while its display runs. */
    void removeDisplay (AudioVisualisationComponent* display);
    /** Unregisters a display without giving it its own timer back (for one being destroyed). */
    void forgetDisplay (AudioVisualisationComponent* display);
    int getNumDisplays() const;
    bool containsDisplay (const AudioVisualisationComponent* display) const;

    /** Timer thread: asks for an update unless every shown display rests in silence. */
    void hiResTimerCallback() override;
    /** Message thread: one refresh of every registered display. */
    void handleAsyncUpdate() override;

private:
    static void restartOwnTimer (AudioVisualisationComponent& display);
    /** Timer thread, the list's lock held: true when no shown display needs this tick's
        refresh, which each then counts as left out. Takes every display's sound flag. */
    bool leaveOutRefresh();

    Array<AudioVisualisationComponent*, CriticalSection> displays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualisationMasterClock)
};

} // namespace juce::tesk
