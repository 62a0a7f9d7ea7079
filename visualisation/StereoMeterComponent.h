#pragma once

#include "dsp/BallisticsEnvelope.h"
#include "dsp/RmsEnvelope.h"
#include "visualisation/AudioVisualisationComponent.h"

#include <atomic>

namespace juce::tesk
{

/** Two-channel level meter.

    The audio stage stores rectified samples and keeps each channel's running extremes; the
    analysis measures the newest window of each channel (minimum, maximum, RMS); every repaint
    passes the window values through peak ballistics and an RMS envelope that run at the refresh
    rate, and paintMeter() draws a level bar, an RMS bar, a clip indication and optionally the
    peak as text per channel. Subclasses replace paintMeter() to draw differently.

    meterSettingsLock is taken on its own or innermost (under analysisLock or displayLock),
    never while audioLock is held. */
class StereoMeterComponent : public AudioVisualisationComponent
{
public:
    struct MeterSettings
    {
        float minDb = -100.0f;
        float maxDb = 0.0f;
        /** Shows minima instead of maxima; the bars grow from the top. */
        bool minMode = false;
        bool showLevelBar = true;
        bool showRmsBar = true;
        float rmsOffsetDb = -6.0f;
        float clipHoldSeconds = 1.0f;
        /** Reserves a text band at the top and writes the peak value into it. */
        bool showText = false;
    };

    struct MeterLook
    {
        /** Stored and copied with the look; no drawing code reads it. */
        float unusedProportion = 0.5f;
        float textBandFraction = 0.1f;
        Font font { 10.0f, Font::plain };
        /** Peak text, two undrawn colours, level bar (light green darkened, each component
            times 1 / 1.2 truncated), RMS bar (light green), level bar while clipped (and in min
            mode), RMS bar while clipped (red darkened the same way), bar background. */
        Colour colours[8] = { Colour (0xff000000), Colour (0xff000000), Colour (0xff808080),
                              Colour (0xff77c677), Colours::lightgreen,
                              Colours::red, Colour (0xffd40000), Colour (0x00ffffff) };
    };

    enum ColourIndex
    {
        peakTextColour = 0,
        levelBarColour = 3,
        rmsBarColour = 4,
        clippedLevelBarColour = 5,
        clippedRmsBarColour = 6,
        barBackgroundColour = 7
    };

    /** silenceFloorToUse: window values at or below it step the envelopes as silence, and a
        push rests on the master clock unless it goes above it (0: only exact silence). */
    explicit StereoMeterComponent (float silenceFloorToUse = 0.0f);
    ~StereoMeterComponent() override;

    /** A click clears the peak hold and the window values. */
    void mouseDown (const MouseEvent&) override;

    void resetAudioBuffers() override;
    void resetAnalysis() override;
    void resetDisplay() override;
    void pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain) override;
    void pushBlock (const dsp::AudioBlock<float>& block, float gain) override;
    void analyseAudio() override;
    void paintVisualisation (Graphics&) override;
    void startRefreshTimer() override;

    /** Draws the bars, the clip colours and the peak text from the display values. */
    virtual void paintMeter (Graphics&);

    /** The peak as the meter writes it: dB with one decimal and " dB", -300.0 for silence. */
    static String getPeakText (float peakValue);

    /** One step of the peak ballistics and the RMS envelope from the newest analysis. */
    void updateBallistics();

    MeterSettings getMeterSettings() const;
    void setMeterSettings (const MeterSettings&);
    MeterLook getMeterLook() const;

protected:
    static constexpr int numMeterChannels = 2;

    const float silenceFloor;

    // Display values: message thread only.
    float level[numMeterChannels] {};
    float rms[numMeterChannels] {};
    float peak[numMeterChannels] {};
    bool clip = false;
    int64 clipTimeMs = 0;

    CriticalSection meterSettingsLock;
    MeterSettings meterSettings;
    MeterLook meterLook;

    // Shared between the audio thread (running extremes) and the message thread.
    std::atomic<float> runningMin[numMeterChannels];
    std::atomic<float> runningMax[numMeterChannels];
    std::atomic<float> windowMin[numMeterChannels];
    std::atomic<float> windowMax[numMeterChannels];
    std::atomic<float> windowRms[numMeterChannels];

    BallisticsEnvelope ballistics;
    RmsEnvelope rmsEnvelope;

private:
    /** The largest and the smallest level a push stored into one ring. */
    struct LevelExtremes
    {
        float highest = 0.0f, lowest = 100000.0f;
    };

    /** The extremes of each ring of a push. */
    struct PushExtremes
    {
        LevelExtremes rings[2];
    };

    /** Writes numRings channels' levels (source r into ring firstRing + r, which exist) at the
        places span gives, which must be the plan of each of these rings and, for several, rings
        of one capacity whose destinations are equally aligned; commits the writes and keeps the
        running extremes. Several rings go in one pass: the set-up, the commits and the check
        for sound are paid once per block rather than once per channel. */
    template <int numRings>
    void pushLevels (const float* const* sources, int firstRing, SampleRing::WriteSpan span, float gain) noexcept;

    /** Stores |gain x| of count samples of each source, from index from on, into its ring from
        index at on (one run of the rings) and finds the largest and the smallest level each
        ring took. */
    template <bool scaled, int numRings>
    static void copyLevels (float* const* rings, const float* const* sources, int at, int from, int count,
                            float gain, LevelExtremes* extremes) noexcept;

    /** copyLevels for one run, without the multiply when the gain is 1. */
    template <int numRings>
    static void copyRun (float* const* rings, const float* const* sources, int at, int from, int count,
                         float gain, LevelExtremes* extremes) noexcept;

    /** copyRun for a span that wraps round: the rings' end, then their start, with the
        extremes of both runs. Apart from the one-run path, which nearly every push takes. */
    template <int numRings>
    static PushExtremes copyWrappingSpan (float* const* rings, const float* const* sources,
                                          const SampleRing::WriteSpan& span, float gain) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoMeterComponent)
};

} // namespace juce::tesk
