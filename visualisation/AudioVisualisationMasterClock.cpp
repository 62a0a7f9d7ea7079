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
    triggerAsyncUpdate();
}

void AudioVisualisationMasterClock::handleAsyncUpdate()
{
    const ScopedLock sl (displays.getLock());

    for (auto* display : displays)
    {
        if (! display->isVisible())
            continue;

        if (display->isEnabled())
            display->runAnalysis();

        if (display->updateDisplay())
            display->repaint();
    }
}

} // namespace juce::tesk
