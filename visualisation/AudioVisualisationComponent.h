#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace juce::tesk
{

class AudioVisualisationMasterClock;

/** Base class of the on-screen audio displays.

    Audio travels to the screen in three stages that run independently of each other:
    - audio: pushAudioBlock() copies each block into one sample ring per channel (audio thread);
    - analysis: runAnalysis() reads the newest window of each ring (message thread);
    - display: paint() draws what the analysis found (message thread).
    A high-resolution timer sets the rate of analysis and painting (or, for a display registered
    with an AudioVisualisationMasterClock, the clock's timer); on its own thread it only
    triggers an asynchronous update, which analyses on the message thread and repaints when
    what the display shows changed (updateDisplay). The timer is a member rather than a base
    class, and its callback is not virtual: the timer thread then never reads the component's
    virtual table, which the destructors of derived classes rewrite while the timer may still
    tick (it is stopped in this class's destructor).

    Locks, always taken in this order and never the other way round:
        settingsLock -> analysisLock -> audioLock
    displayLock is taken with none of those held (paint, stopDisplay), or after them when a
    restart in the analysis makes up refreshes left out at rest. Subclasses' own locks are
    taken innermost and never while audioLock is held. The audio thread only try-locks audioLock:
    a block that arrives while the rings are being replaced is not metered, and the audio thread
    never waits. Ring storage is replaced only while both analysisLock and audioLock are held,
    so neither a push nor an analysis can see a ring being freed. */
class AudioVisualisationComponent : public Component,
                                    public AsyncUpdater
{
public:
    /** One channel's ring. The samples live in one channel of the companion AudioBuffer. */
    struct SampleRing
    {
        SampleRing (int capacityToUse, int windowToUse) noexcept
            : capacity (capacityToUse), window (windowToUse), readGuard (capacityToUse) {}

        const int capacity;
        /** Length of the analysis window in samples. */
        std::atomic<int> window;
        /** capacity while no reader is active; while the analysis reads, where its window starts. */
        std::atomic<int> readGuard;
        /** Next index the audio stage writes. */
        std::atomic<int> writePos { 0 };

        /** The ring write rule: given a block of numSamples, how many samples go to the end
            part (from writePos on) and how many wrap round to index 0. At most
            capacity - window - 1 samples are written per push (later samples are dropped) and
            the wrapped part never passes the start of an active reader's window. */
        struct WriteSpan { int start = 0, firstPart = 0, wrappedPart = 0; };
        WriteSpan planWrite (int numSamples) const noexcept
        {
            WriteSpan span;
            span.start = writePos.load (std::memory_order_relaxed);

            const auto w = window.load (std::memory_order_relaxed);
            const auto m = jmin (capacity - w - 1, numSamples);

            if (m <= 0 || span.start >= capacity)
                return { span.start, 0, 0 };

            span.firstPart = jmin (m, capacity - span.start);

            if (m - span.firstPart > 0)
                span.wrappedPart = jmax (0, jmin (readGuard.load (std::memory_order_acquire), m - span.firstPart));

            return span;
        }

        /** Where writePos goes after a write planned by planWrite. */
        int positionAfter (const WriteSpan& span) const noexcept
        {
            const auto next = span.start + span.firstPart + span.wrappedPart;
            return next >= capacity ? next - capacity : next;
        }

        /** Moves writePos past a write planned by planWrite. */
        void commitWrite (const WriteSpan& span) noexcept
        {
            writePos.store (positionAfter (span), std::memory_order_release);
        }

        /** The window read rule: where the newest window starts and how many samples it has. */
        struct ReadSpan { int start = 0, length = 0; };
        ReadSpan planRead() const noexcept;
    };

    struct VisualisationSettings
    {
        int refreshRateHz = 60;
        bool windowInMs = false;
        bool historyInMs = false;
        double windowLength = 1.0;
        double historyLength = 1.0;
        float attackMs = 50.0f;
        float releaseMs = 400.0f;
    };

    explicit AudioVisualisationComponent (int numChannels);
    ~AudioVisualisationComponent() override;

    //==============================================================================
    // Audio stage
    virtual void startAudio (double sampleRate, int maximumBlockSize, bool resetBuffers);
    virtual void resetAudioBuffers();
    virtual void stopAudio();

    // Analysis stage
    virtual void startAnalysis();
    virtual void resetAnalysis();
    virtual void stopAnalysis();

    // Display stage
    virtual void startDisplay();
    virtual void resetDisplay();
    virtual void stopDisplay();

    /** Writes one channel of audio into ring ringIndex (audio thread, audioLock held). */
    virtual void pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain);
    /** Writes a pushed block into the rings (audio thread, audioLock held): by default each
        channel i that has a ring into ring i through pushChannelBlock. */
    virtual void pushBlock (const dsp::AudioBlock<float>& block, float gain);
    /** Reads the rings and computes what the display shows (message thread, analysisLock held). */
    virtual void analyseAudio();
    /** Draws the analysed values (message thread, displayLock held). */
    virtual void paintVisualisation (Graphics&);
    /** Message thread, once per refresh, after the analysis: brings what the display shows up
        to date and tells whether that changed, so that it must be repainted. The base has
        nothing to update and repaints at every refresh. */
    virtual bool updateDisplay();
    virtual void allocateAudioBuffers();
    virtual void allocateHistoryBuffers();
    virtual void startRefreshTimer();

    //==============================================================================
    void paint (Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void handleAsyncUpdate() override;

    /** Timer thread: asks for an asynchronous update while the component is visible. */
    void hiResTimerCallback();

    bool isTimerRunning() const noexcept     { return refreshTimer.isTimerRunning(); }
    int getTimerInterval() const noexcept    { return refreshTimer.getTimerInterval(); }

    void setVisualisationSettings (const VisualisationSettings& newSettings);
    VisualisationSettings getVisualisationSettings() const;

    /** Audio thread: copies each channel of the block into its ring, scaled by gain. Allocates
        nothing and never waits for a lock. */
    void pushAudioBlock (const dsp::AudioBlock<float>& block, float gain);
    /** Message thread: analyses the newest audio when the audio and analysis stages run. */
    void runAnalysis();
    /** Message thread: one refresh, as the timer asks for it: the analysis, then a repaint when
        updateDisplay() finds that what the display shows changed. */
    void refreshDisplay();

    //==============================================================================
    // Resting on a master clock. A display at rest in silence needs no refresh: the clock then
    // posts none, so that a settled, silent face leaves the message thread asleep. The clock
    // counts the refreshes it leaves out, and the display makes them up before it next moves
    // (each was a refresh of a silent window), so that it goes through the same states and
    // shows the same frames as when every tick refreshed it.

    /** Message thread, after a refresh: true when, as long as only silence is pushed, further
        refreshes would show the same frame, so that they may be left out and made up later by
        replayRestingRefreshes(). A display that rests notes every push with sound in it
        (noteSound). The base never rests. */
    virtual bool restsInSilence();
    /** Message thread: makes up refreshes left out while the display rested, each a step with
        the silent window the last analysis found. The base has nothing to make up. */
    virtual void replayRestingRefreshes (int count);
    /** Message thread: makes up the refreshes the clock left out, if any. A display does this
        before it is refreshed, restarted or hidden. */
    void catchUpRestingRefreshes();

    bool isAudioRunning() const noexcept     { return audioRunning.load(); }
    bool isAnalysisRunning() const noexcept  { return analysisRunning.load(); }
    bool isDisplayRunning() const noexcept   { return displayRunning.load(); }

    /** Ring length and analysis window of an audio ring (for checks and tests). */
    int getAudioRingCapacity (int channel) const;
    int getAudioRingWindow (int channel) const;
    int getHistoryRingCapacity (int channel) const;

    /** Rounds to the nearest integer, halves to even (as every length and interval here). */
    static int roundHalfEven (double value) noexcept;

    /** True from a refresh that found the display at rest until anything else changes it. */
    bool isResting() const noexcept  { return resting.load(); }
    /** Refreshes left out while at rest and not yet made up. */
    int getMissedRefreshes() const noexcept  { return missedRefreshes.load(); }

    /** The clock this display is registered with, if any. */
    AudioVisualisationMasterClock* getMasterClock() const noexcept  { return masterClock.load(); }

protected:
    /** Leaves the master clock, if registered. The base destructor does this; a subclass whose
        analysis or paint uses its own members calls it first in its own destructor, so that
        the clock's tick never reaches a display being destroyed. */
    void detachFromMasterClock();

    /** The window read rule on a ring: copies at most maxSamples of the newest window of the
        ring's channel into destination and returns how many. The writer does not wrap round
        past the window's start meanwhile; the ring is released afterwards. */
    static int readNewestWindow (SampleRing&, const AudioBuffer<float>&, int channel, float* destination,
                                 int maxSamples) noexcept;
    /** The ring write rule: writes up to numValues values into the ring's channel and returns
        how many went in. */
    static int writeToRing (SampleRing&, AudioBuffer<float>&, int channel, const float* values, int numValues) noexcept;

    /** Fresh rings of the given window for every channel; the buffer resized to 8 windows. */
    static bool replaceRings (std::vector<std::unique_ptr<SampleRing>>& rings, AudioBuffer<float>& buffer,
                              int numChannelsToUse, int window);

    /** Relaxed atomic access to ring samples: the audio stage writes samples while the analysis
        reads others of the same buffer without a lock. */
    static void storeSample (float* destination, float value) noexcept
    {
        __atomic_store (destination, &value, __ATOMIC_RELAXED);
    }
    /** Stores two neighbouring ring samples (their bits, first sample in the low half) with
        one relaxed atomic store; the destination must be 8-byte aligned. A reader's relaxed
        load of either sample sees it whole, old or new, as with storeSample. */
    static void storeSamplePair (float* destination, uint64 bits) noexcept
    {
        using AliasedBits = uint64 __attribute__ ((may_alias));
        __atomic_store_n (reinterpret_cast<AliasedBits*> (destination), bits, __ATOMIC_RELAXED);
    }

    static float loadSample (const float* source) noexcept
    {
        float value;
        __atomic_load (source, &value, __ATOMIC_RELAXED);
        return value;
    }

    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> maximumBlockSize { 0 };
    const int numChannels;

    AudioBuffer<float> audioBuffer;
    std::vector<std::unique_ptr<SampleRing>> audioRings;
    AudioBuffer<float> historyBuffer;
    std::vector<std::unique_ptr<SampleRing>> historyRings;

    std::atomic<int> currentWidth { 0 }, currentHeight { 0 };

    /** The rings' lock: a flag rather than a mutex. The audio thread try-locks it once per
        block with one atomic exchange and releases it with a plain store; the message thread
        holds it only briefly (to replace or clear the rings) and yields while a push has it. */
    class RingLock
    {
    public:
        bool tryEnter() const noexcept  { return ! flag.test_and_set (std::memory_order_acquire); }
        void enter() const noexcept     { while (! tryEnter()) Thread::yield(); }
        void exit() const noexcept      { flag.clear (std::memory_order_release); }

        using ScopedLockType = GenericScopedLock<RingLock>;
        using ScopedTryLockType = GenericScopedTryLock<RingLock>;

    private:
        mutable std::atomic_flag flag = ATOMIC_FLAG_INIT;
    };

    CriticalSection analysisLock, displayLock;
    RingLock audioLock;
    std::atomic<bool> audioRunning { false }, analysisRunning { false }, displayRunning { false };
    /** Raised when the audio rings changed size; consumed by the analysis. */
    std::atomic<bool> buffersResized { false };

    /** Audio thread: notes that a block with sound in it (anything but exact silence) was
        pushed, which ends a rest at the clock's next tick. No lock, no waiting. */
    void noteSound() noexcept
    {
        if (! soundPushed.load (std::memory_order_relaxed))
            soundPushed.store (true, std::memory_order_release);
    }

    /** Any thread: the display's state changed outside a refresh; it is refreshed again at
        every tick until a refresh finds it at rest. */
    void endRest() noexcept  { resting.store (false); }

    CriticalSection settingsLock;
    VisualisationSettings settings;

private:
    friend class AudioVisualisationMasterClock;
    /** Set and cleared by the clock, under its list's lock. */
    std::atomic<AudioVisualisationMasterClock*> masterClock { nullptr };

    struct RefreshTimer : public HighResolutionTimer
    {
        explicit RefreshTimer (AudioVisualisationComponent& o) : owner (o) {}
        ~RefreshTimer() override { stopTimer(); }
        void hiResTimerCallback() override { owner.hiResTimerCallback(); }
        AudioVisualisationComponent& owner;
    };

    /** The component's visibility as the timer thread may read it. */
    std::atomic<bool> visibleForTimer { false };
    /** Set by a push with sound, cleared by the clock's tick. */
    std::atomic<bool> soundPushed { false };
    /** Set by a refresh that found the display at rest (the clock, under its list's lock). */
    std::atomic<bool> resting { false };
    /** Ticks the clock left out while the display rested (the clock's timer thread adds them). */
    std::atomic<int> missedRefreshes { 0 };
    RefreshTimer refreshTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioVisualisationComponent)
};

} // namespace juce::tesk
