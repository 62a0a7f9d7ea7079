#pragma once

#include "visualisation/StereoMeterComponent.h"
#include "visualisation/VUMeterStrips.h"

#include <vector>

/** The product's meter: a stereo meter that draws one frame of a 128-frame image strip instead
    of bars. Five kinds share the class:
    - 0, 1: the input and output VU dials, whose needle follows the level through a 5 Hz
      smoother stepped once per refresh;
    - 2: a level light (fully lit from -20 dB on), 3: a value light showing 0 .. 1 directly,
      4: the same inverted; the three lights share one strip.

    Each refresh steps the ballistics and the needle and works out the frame to show; the meter
    is repainted only when that frame differs from the one painted last, so a meter at rest
    (silence, a steady tone) costs its editor no drawing. A paint draws the frame of the last
    refresh. The strips are decoded when a meter first draws (VUMeterStrips).

    On a master clock the meter rests once its window is silent and stepping on in silence
    would never change its frame again (a falling needle below the dial's first mark, a light
    fading out unseen): the clock then leaves its refreshes out, and the meter makes them up,
    step for step, before it next moves. */
class VUMeter : public juce::tesk::StereoMeterComponent
{
public:
    enum Kind
    {
        inputVU = 0,
        outputVU = 1,
        levelLight = 2,
        valueLight = 3,
        invertedValueLight = 4
    };

    VUMeter();
    ~VUMeter() override;

    /** Chooses the kind and sets its ballistics; its strip is taken when the meter first draws.
        Any other value draws nothing. */
    void setType (int newKind);
    int getType() const noexcept  { return kind; }

    void resetDisplay() override;
    bool updateDisplay() override;
    bool restsInSilence() override;
    void replayRestingRefreshes (int count) override;
    void paintVisualisation (juce::Graphics&) override;
    void paintMeter (juce::Graphics&) override;

    /** The strip frame the last paint drew, or -1 when it drew none. */
    int getLastFrameDrawn() const noexcept  { return lastFrameDrawn; }
    /** The strip frame the meter shows since its last refresh, or -1 for none. */
    int getFrameShown() const noexcept  { return juce::jmax (-1, frameToShow); }

private:
    /** The meter's dB range and its level ballistics in ms. */
    void setRangeAndBallistics (float minDb, float maxDb, float attackMs, float releaseMs);

    /** One step of the level ballistics and of the needle: the strip frame to show now, or -1. */
    int stepFrame();

    /** True when a step with a silent window leaves everything as it is: the levels, the RMS
        values and (on a dial) the needle's last input and output are exactly 0, so that the
        envelopes' and the needle's states are 0 too. */
    bool isSettled() const noexcept;

    /** Everything a step changes, kept while restsInSilence() tries the steps ahead. */
    struct Motion
    {
        juce::tesk::BallisticsEnvelope ballistics;
        juce::tesk::RmsEnvelope rmsEnvelope;
        juce::dsp::FirstOrderTPTFilter<float> needle;
        float level[numMeterChannels] {}, rms[numMeterChannels] {}, peak[numMeterChannels] {};
        float needleInput = 0.0f, needleOutput = 0.0f;
    };

    void saveMotion (Motion&) const;
    void restoreMotion (const Motion&);

    /** Levels at or below -160 dB, where the envelopes snap to 0, are silence to the meter:
        no frame shows them, and a delay's echoes fading below it leave the meter at rest. */
    static constexpr float restFloor = 1.0e-8f;

    /** The most silent refreshes a meter may need to settle and still rest before it has: a
        needle falling from far above full scale takes some 300 at 30 refreshes a second. */
    static constexpr int maximumSettlingRefreshes = 600;

    /** Draws strip frame `frame` (its source area given) over the whole meter. Each frame is
        resampled once per meter size and kept, so a repaint is a plain copy. */
    void drawFrame (juce::Graphics&, int frame, juce::Rectangle<int> source, int width, int height);

    /** frameToShow before the first step since the display started. */
    static constexpr int noFrameYet = -2;

    juce::SharedResourcePointer<VUMeterStrips> strips;
    juce::Image image;
    std::vector<juce::Image> scaledFrames;
    juce::Point<int> scaledFrameSize;
    int kind = -1;
    juce::dsp::FirstOrderTPTFilter<float> needleSmoother;
    /** The needle smoother's last input and output. */
    float needleInput = 0.0f, needleOutput = 0.0f;
    Motion savedMotion;
    int frameToShow = noFrameYet;
    /** The frame the last paint handled (-1 for none), whether or not it had a strip to draw. */
    int framePainted = -1;
    int lastFrameDrawn = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
