#include "visualisation/AudioVisualisationMasterClock.h"

namespace juce::tesk
{

AudioVisualisationMasterClock::AudioVisualisationMasterClock (int refreshRateHz)
{
    startTimer (AudioVisualisationComponent::roundHalfEven (1000.0 / jmax (1, refreshRateHz)));
}

AudioVisualisationMasterClock::~AudioVisualisationMasterClock()
{
    {
        const ScopedLock sl (displays.getLock());
        stopTimer();

        for (auto* display : displays)
        {
            display->masterClock = nullptr;
            restartOwnTimer (*display);
        }

        displays.clearQuick();
        displays.minimiseStorageOverheads();
    }

    cancelPendingUpdate();
}

void AudioVisualisationMasterClock::restartOwnTimer (AudioVisualisationComponent& display)
{
    if (display.isDisplayRunning())
        display.startRefreshTimer();
}

void AudioVisualisationMasterClock::addDisplay (AudioVisualisationComponent* display)
{
    if (display == nullptr)
        return;

    if (auto* other = display->masterClock.load(); other != nullptr && other != this)
        other->removeDisplay (display);

    const ScopedLock sl (displays.getLock());

    if (displays.addIfNotAlreadyThere (display))
    {
        display->masterClock = this;
        display->endRest();
        display->refreshTimer.stopTimer();
    }
}

void AudioVisualisationMasterClock::removeDisplay (AudioVisualisationComponent* display)
{
    const ScopedLock sl (displays.getLock());

    if (display == nullptr || ! displays.contains (display))
        return;

    forgetDisplay (display);
    restartOwnTimer (*display);
}

void AudioVisualisationMasterClock::forgetDisplay (AudioVisualisationComponent* display)
{
    const ScopedLock sl (displays.getLock());

    if (displays.removeAllInstancesOf (display) > 0)
        display->masterClock = nullptr;
}

int AudioVisualisationMasterClock::getNumDisplays() const
{
    return displays.size();
}

bool AudioVisualisationMasterClock::containsDisplay (const AudioVisualisationComponent* display) const
{
    return displays.contains (const_cast<AudioVisualisationComponent*> (display));
}

void AudioVisualisationMasterClock::hiResTimerCallback()
{
    // An update on its way refreshes every display anyway.
    if (isUpdatePending())
        return;

    // The list's lock is only tried: while the message thread holds it (an update, a change
    // of the list) the tick asks for an update, as it does whenever a display needs one.
    const GenericScopedTryLock<CriticalSection> sl (displays.getLock());

    if (sl.isLocked() && leaveOutRefresh())
        return;

    triggerAsyncUpdate();
}

bool AudioVisualisationMasterClock::leaveOutRefresh()
{
    auto allRest = true;

    for (auto* display : displays)
    {
        // A hidden display is not refreshed; showing it ends its rest.
        if (! display->visibleForTimer.load())
            continue;

        // Every flag is taken: the update this tick asks for analyses whatever was pushed.
        const auto sound = display->soundPushed.exchange (false, std::memory_order_acq_rel);
        allRest = allRest && ! sound && display->resting.load();
    }

    if (allRest)
        for (auto* display : displays)
            if (display->visibleForTimer.load())
                ++display->missedRefreshes;

    return allRest;
}

void AudioVisualisationMasterClock::handleAsyncUpdate()
{
    const ScopedLock sl (displays.getLock());

    for (auto* display : displays)
    {
        if (! display->isVisible())
            continue;

        display->catchUpRestingRefreshes();

        if (display->isEnabled())
            display->runAnalysis();

        if (display->updateDisplay())
            display->repaint();

        display->resting = display->restsInSilence();
    }
}

} // namespace juce::tesk
