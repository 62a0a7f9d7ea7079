/*
 * Collects audio pushed from an audio thread into per-channel ring buffers, and lets a
 * timer-driven refresh on the message thread run an analysis pass and repaint. Three flags gate
 * the stages (audio, analysis, display), and paint draws only when all three are set. Changing the
 * settings or the size stops the running stages and restarts only those that were running, which
 * rebuilds the rings from the current settings. Pushes use a try-lock and drop the block instead
 * of waiting. A change in audio ring length is flagged, and the next analysis pass then restarts
 * analysis and display.
 */
#include "visualisation/AudioVisualisationComponent.h"

#include "visualisation/AudioVisualisationMasterClock.h"

#include <cmath>

namespace juce::tesk
{

//==============================================================================
AudioVisualisationComponent::SampleRing::ReadSpan
AudioVisualisationComponent::SampleRing::planRead() const noexcept
{
    if (capacity <= 0)
        return {};

    // The acquire load pairs with the writer's publishing of new samples, so the samples before
    // writePos are visible here.
    const auto p = writePos.load (std::memory_order_acquire);
    const auto w = jlimit (0, capacity, window.load (std::memory_order_relaxed));
    // start lies window samples behind the write position, wrapped, and forward is the distance
    // from start to the write position. Example: capacity 80, window 10 and writePos 5 give start
    // 75 and forward 10, so the span covers 75..79 and then 0..4.
    const auto start = (capacity - w + p) % capacity;
    const auto forward = (p - start + capacity) % capacity;
    return { start, jmin (forward, w) };
}

//==============================================================================
AudioVisualisationComponent::AudioVisualisationComponent (int numChannelsToUse)
    : numChannels (jmax (0, numChannelsToUse))
{
    constexpr int initialCapacity = 64;

    audioBuffer.setSize (numChannels, initialCapacity);
    historyBuffer.setSize (numChannels, initialCapacity);

    for (int i = 0; i < numChannels; ++i)
    {
        // Each channel starts with a 64-sample ring whose window is one sample, until startAudio
        // or startAnalysis sizes the rings from the settings.
        audioRings.push_back (std::make_unique<SampleRing> (initialCapacity, 1));
        historyRings.push_back (std::make_unique<SampleRing> (initialCapacity, 1));
    }
}

AudioVisualisationComponent::~AudioVisualisationComponent()
{
    // The master clock is told to forget this display before the stages are stopped. The qualified
    // calls name this class's versions directly, which is also what a destructor would reach.
    detachFromMasterClock();
    AudioVisualisationComponent::stopAudio();
    AudioVisualisationComponent::stopAnalysis();
    AudioVisualisationComponent::stopDisplay();
    // Drops any handleAsyncUpdate still queued, so none runs on a destroyed object.
    cancelPendingUpdate();
}

void AudioVisualisationComponent::detachFromMasterClock()
{
    if (auto* clock = masterClock.load())
        clock->forgetDisplay (this);
}

int AudioVisualisationComponent::readNewestWindow (SampleRing& ring, const AudioBuffer<float>& buffer, int channel,
                                                   float* destination, int maxSamples) noexcept
{
    if (! isPositiveAndBelow (channel, buffer.getNumChannels()))
        return 0;

    const auto span = ring.planRead();
    const auto length = jmin (span.length, maxSamples);
    const auto* samples = buffer.getReadPointer (channel);

    // readGuard holds the span's start while the copy runs. Storing capacity afterwards marks that
    // no read is in progress, the same value the resets use.
    ring.readGuard.store (span.start, std::memory_order_release);

    for (int i = 0; i < length; ++i)
    {
        auto index = span.start + i;

        // One subtraction is enough, because start is below capacity and length is at most the
        // window, which is at most the capacity.
        if (index >= ring.capacity)
            index -= ring.capacity;

        destination[i] = loadSample (samples + index);
    }

    ring.readGuard.store (ring.capacity, std::memory_order_release);
    return length;
}

int AudioVisualisationComponent::writeToRing (SampleRing& ring, AudioBuffer<float>& buffer, int channel,
                                              const float* values, int numValues) noexcept
{
    if (! isPositiveAndBelow (channel, buffer.getNumChannels()))
        return 0;

    // The span splits the write into a part running to the end of the buffer and a part wrapped to
    // its start, and commitWrite publishes both.
    const auto span = ring.planWrite (numValues);
    auto* destination = buffer.getWritePointer (channel);

    for (int i = 0; i < span.firstPart; ++i)
        storeSample (destination + span.start + i, values[i]);

    for (int i = 0; i < span.wrappedPart; ++i)
        storeSample (destination + i, values[span.firstPart + i]);

    ring.commitWrite (span);
    // Returns the count actually stored, firstPart plus wrappedPart.
    return span.firstPart + span.wrappedPart;
}

//==============================================================================
int AudioVisualisationComponent::roundHalfEven (double value) noexcept
{
    return roundToInt (value);
}

bool AudioVisualisationComponent::replaceRings (std::vector<std::unique_ptr<SampleRing>>& rings,
                                                AudioBuffer<float>& buffer, int numChannelsToUse, int window)
{
    // The capacity is eight windows; for example, a window of 480 gives 3840 samples per channel.
    const auto capacity = 8 * window;
    // Compared before setSize, so the result tells whether the sample length changed.
    const auto lengthChanged = buffer.getNumSamples() != capacity;

    rings.resize ((size_t) numChannelsToUse);

    // Every ring is rebuilt, even when its size is unchanged.
    for (auto& ring : rings)
        ring = std::make_unique<SampleRing> (capacity, window);

    buffer.setSize (numChannelsToUse, capacity, false, false, true);
    return lengthChanged;
}

//==============================================================================
void AudioVisualisationComponent::startAudio (double newSampleRate, int newMaximumBlockSize, bool resetBuffers)
{
    // JUCE's CriticalSection is re-entrant, so allocateAudioBuffers can take settingsLock again on
    // this thread without blocking.
    const ScopedLock sl (settingsLock);

    sampleRate = newSampleRate;
    maximumBlockSize = newMaximumBlockSize;
    allocateAudioBuffers();

    if (resetBuffers)
        resetAudioBuffers();

    // Set only after the rings are sized, so pushAudioBlock, which checks this flag, does not
    // write into the old rings.
    audioRunning = true;
    endRest();
}

void AudioVisualisationComponent::resetAudioBuffers()
{
    // The same lock order as allocateAudioBuffers (analysis first, then audio), so the two cannot
    // deadlock against each other.
    const ScopedLock analysis (analysisLock);
    const RingLock::ScopedLockType audio (audioLock);

    for (auto& ring : audioRings)
    {
        ring->writePos = 0;
        ring->readGuard = ring->capacity;
    }

    audioBuffer.clear();
}

void AudioVisualisationComponent::stopAudio()
{
    // The flag goes down first so that new pushes return early. Taking audioLock then waits for a
    // push already inside pushBlock, and the lock is released at once.
    audioRunning = false;
    endRest();
    const RingLock::ScopedLockType sl (audioLock);
}

void AudioVisualisationComponent::allocateAudioBuffers()
{
    const ScopedLock sl (settingsLock);

    auto length = settings.windowLength;

    // Example: a 10 ms window at 48000 Hz gives 480 samples, and so rings of 3840.
    if (settings.windowInMs)
        length *= sampleRate.load() / 1000.0;

    // A window shorter than one sample would make an empty ring that cannot be read.
    const auto window = jmax (1, roundHalfEven (length));

    // Neither a push nor an analysis may hold a ring while it is replaced.
    const ScopedLock analysis (analysisLock);
    const RingLock::ScopedLockType audio (audioLock);

    // Tells the next analysis pass to restart analysis and display for the new length.
    if (replaceRings (audioRings, audioBuffer, numChannels, window))
        buffersResized = true;
}

void AudioVisualisationComponent::pushAudioBlock (const dsp::AudioBlock<float>& block, float gain)
{
    if (! audioRunning.load())
        return;

    // A try-lock: while a reallocation or stopAudio holds audioLock, the block is dropped rather
    // than making the audio thread wait.
    const RingLock::ScopedTryLockType stl (audioLock);

    // Checked again under the lock, because stopAudio may have cleared the flag between the first
    // check and taking the lock.
    if (! stl.isLocked() || ! audioRunning.load())
        return;

    pushBlock (block, gain);
}

void AudioVisualisationComponent::pushBlock (const dsp::AudioBlock<float>& block, float gain)
{
    // Block channels beyond the number of rings are ignored, and rings beyond the block's channels
    // are left unwritten.
    const auto channels = jmin ((int) block.getNumChannels(), (int) audioRings.size());

    for (int i = 0; i < channels; ++i)
        pushChannelBlock (block.getSingleChannelBlock ((size_t) i), i, gain);
}

void AudioVisualisationComponent::pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain)
{
    if (! isPositiveAndBelow (ringIndex, (int) audioRings.size()) || ringIndex >= audioBuffer.getNumChannels())
        return;

    auto& ring = *audioRings[(size_t) ringIndex];
    const auto span = ring.planWrite ((int) block.getNumSamples());
    const auto written = span.firstPart + span.wrappedPart;

    if (written <= 0)
        return;

    auto* destination = audioBuffer.getWritePointer (ringIndex);
    const auto blockChannels = (int) block.getNumChannels();
    // The gain is divided by the channel count, so a multi-channel block is averaged. pushBlock
    // passes single-channel blocks, where scale equals gain; for two channels with gain 1, scale
    // would be 0.5.
    const auto scale = blockChannels > 0 ? gain / (float) blockChannels : 0.0f;

    // Maps sample i to its slot: the first part counts on from span.start, and the rest starts at
    // slot 0.
    auto ringPosition = [&span] (int i) { return i < span.firstPart ? span.start + i : i - span.firstPart; };

    for (int i = 0; i < written; ++i)
    {
        auto sum = 0.0f;

        for (int c = 0; c < blockChannels; ++c)
            sum += block.getSample (c, i);

        storeSample (destination + ringPosition (i), scale == 1.0f ? sum : (scale == 0.0f ? 0.0f : sum * scale));
    }

    ring.commitWrite (span);
}

//==============================================================================
void AudioVisualisationComponent::startAnalysis()
{
    // The rings are sized before they are reset and before the flag is set, so no analysis runs on
    // stale rings.
    allocateHistoryBuffers();
    resetAnalysis();
    analysisRunning = true;
    endRest();
}

void AudioVisualisationComponent::resetAnalysis()
{
    endRest();

    for (auto& ring : historyRings)
    {
        ring->writePos = 0;
        ring->readGuard = ring->capacity;
    }

    historyBuffer.clear();
}

void AudioVisualisationComponent::stopAnalysis()
{
    analysisRunning = false;
    endRest();
    // Waits for an analysis pass already holding analysisLock to finish, as stopAudio does for
    // pushes.
    const ScopedLock sl (analysisLock);
}

void AudioVisualisationComponent::allocateHistoryBuffers()
{
    const ScopedLock sl (settingsLock);

    auto length = settings.historyLength;

    // History is counted in refreshes: for example, 500 ms at a 60 Hz refresh rate gives 30
    // entries.
    if (settings.historyInMs)
        length *= settings.refreshRateHz / 1000.0;

    const auto window = jmax (1, roundHalfEven (length));

    const ScopedLock analysis (analysisLock);
    // The resize result is ignored, because only audio ring changes set buffersResized.
    replaceRings (historyRings, historyBuffer, numChannels, window);
}

void AudioVisualisationComponent::analyseAudio()
{
    // exchange reads and clears the flag in one step, so a single resize causes a single restart.
    if (buffersResized.exchange (false))
    {
        startAnalysis();
        startDisplay();
    }
}

void AudioVisualisationComponent::runAnalysis()
{
    if (! (audioRunning.load() && analysisRunning.load()))
        return;

    // The settings lock comes first: a ring size change restarts the analysis and the display
    // from inside the analysis, and those read the settings.
    const ScopedLock sl (settingsLock);
    // The settings lock is taken before the analysis lock, matching the order in
    // allocateHistoryBuffers, which startAnalysis calls from here.
    const ScopedLock al (analysisLock);
    analyseAudio();
}

//==============================================================================
void AudioVisualisationComponent::startDisplay()
{
    // The refreshes left out at rest came before the restart, which prepares the display anew.
    catchUpRestingRefreshes();
    startRefreshTimer();
    resetDisplay();
    displayRunning = true;
    endRest();
}

void AudioVisualisationComponent::resetDisplay() {}

void AudioVisualisationComponent::stopDisplay()
{
    displayRunning = false;
    endRest();
    const ScopedLock sl (displayLock);
    refreshTimer.stopTimer();
}

void AudioVisualisationComponent::startRefreshTimer()
{
    int rate;
    {
        const ScopedLock sl (settingsLock);
        rate = settings.refreshRateHz;
    }

    // A display on a master clock is refreshed by the clock's timer instead.
    if (masterClock.load() != nullptr)
        return;

    // The period is rounded to whole milliseconds, and rates below 1 count as 1 Hz: 60 Hz gives 17
    // ms.
    refreshTimer.startTimer (roundHalfEven (1000.0 / jmax (1, rate)));
}

void AudioVisualisationComponent::paintVisualisation (Graphics&) {}

bool AudioVisualisationComponent::updateDisplay()
{
    return true;
}

bool AudioVisualisationComponent::restsInSilence()
{
    return false;
}

void AudioVisualisationComponent::replayRestingRefreshes (int) {}

void AudioVisualisationComponent::catchUpRestingRefreshes()
{
    // exchange (0) takes and clears the count in one step, so two callers cannot replay the same
    // refreshes.
    if (const auto count = missedRefreshes.exchange (0); count > 0)
        replayRestingRefreshes (count);
}

void AudioVisualisationComponent::paint (Graphics& g)
{
    // Nothing is drawn until audio, analysis and display are all running.
    if (! (audioRunning.load() && analysisRunning.load() && displayRunning.load()))
        return;

    const ScopedLock sl (displayLock);
    paintVisualisation (g);
}

//==============================================================================
void AudioVisualisationComponent::resized()
{
    // The stages are stopped before the size is read and are restarted afterwards only if they
    // were running before.
    const auto analysisWasRunning = analysisRunning.load();
    const auto displayWasRunning = displayRunning.load();

    stopDisplay();
    stopAnalysis();

    const ScopedLock sl (settingsLock);
    currentWidth = getWidth();
    currentHeight = getHeight();

    if (analysisWasRunning)
        startAnalysis();

    if (displayWasRunning)
        startDisplay();
}

void AudioVisualisationComponent::visibilityChanged()
{
    // A hidden display is not refreshed: what it left out while shown comes first.
    catchUpRestingRefreshes();
    endRest();
    // An atomic copy of the visibility, which the timer callback reads instead of calling
    // isVisible from its own thread.
    visibleForTimer = isVisible();
}

void AudioVisualisationComponent::hiResTimerCallback()
{
    // Runs on the timer's thread; triggerAsyncUpdate hands the refresh to the message thread
    // through handleAsyncUpdate.
    if (visibleForTimer.load())
        triggerAsyncUpdate();
}

void AudioVisualisationComponent::handleAsyncUpdate()
{
    if (isVisible())
        refreshDisplay();
}

void AudioVisualisationComponent::refreshDisplay()
{
    // Missed refreshes are replayed before the analysis pass, and the display is updated after it.
    catchUpRestingRefreshes();
    runAnalysis();

    if (updateDisplay())
        repaint();
}

//==============================================================================
void AudioVisualisationComponent::setVisualisationSettings (const VisualisationSettings& newSettings)
{
    const auto audioWasRunning = audioRunning.load();
    const auto analysisWasRunning = analysisRunning.load();
    const auto displayWasRunning = displayRunning.load();

    // Stopped from display down to audio, so no stage keeps running on rings that are about to be
    // rebuilt.
    stopDisplay();
    stopAnalysis();
    stopAudio();

    const ScopedLock sl (settingsLock);
    settings = newSettings;

    // resetBuffers is true so that no samples from before the settings change are left in the
    // rebuilt rings.
    if (audioWasRunning)
        startAudio (sampleRate.load(), maximumBlockSize.load(), true);

    if (analysisWasRunning)
        startAnalysis();

    if (displayWasRunning)
        startDisplay();
}

AudioVisualisationComponent::VisualisationSettings AudioVisualisationComponent::getVisualisationSettings() const
{
    const ScopedLock sl (settingsLock);
    // Returns a copy taken under the lock, so later changes do not affect the caller's copy.
    return settings;
}

int AudioVisualisationComponent::getAudioRingCapacity (int channel) const
{
    // analysisLock is held because the rings are replaced under it.
    const ScopedLock sl (analysisLock);
    return isPositiveAndBelow (channel, (int) audioRings.size()) ? audioRings[(size_t) channel]->capacity : 0;
}

int AudioVisualisationComponent::getAudioRingWindow (int channel) const
{
    const ScopedLock sl (analysisLock);
    return isPositiveAndBelow (channel, (int) audioRings.size()) ? audioRings[(size_t) channel]->window.load() : 0;
}

int AudioVisualisationComponent::getHistoryRingCapacity (int channel) const
{
    const ScopedLock sl (analysisLock);
    return isPositiveAndBelow (channel, (int) historyRings.size()) ? historyRings[(size_t) channel]->capacity : 0;
}

} // namespace juce::tesk
