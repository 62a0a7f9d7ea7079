#pragma once

#include "visualisation/StereoMeterComponent.h"

#include <vector>

/** The product's meter: a stereo meter that draws one frame of a 128-frame image strip instead
    of bars. Five kinds share the class:
    - 0, 1: the input and output VU dials, whose needle follows the level through a 5 Hz
      smoother stepped once per repaint;
    - 2: a level light (fully lit from -20 dB on), 3: a value light showing 0 .. 1 directly,
      4: the same inverted; the three lights share one strip. */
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

    /** Chooses the kind: loads its strip and sets its ballistics. Any other value draws nothing. */
    void setType (int newKind);
    int getType() const noexcept  { return kind; }

    void paintMeter (juce::Graphics&) override;

    /** The strip frame the last paint drew, or -1 when it drew none. */
    int getLastFrameDrawn() const noexcept  { return lastFrameDrawn; }

private:
    /** The meter's dB range and its level ballistics in ms. */
    void setRangeAndBallistics (float minDb, float maxDb, float attackMs, float releaseMs);

    /** Draws strip frame `frame` (its source area given) over the whole meter. Each frame is
        resampled once per meter size and kept, so a repaint is a plain copy: the meters repaint
        30 times a second, and resampling there is most of the editor's drawing. */
    void drawFrame (juce::Graphics&, int frame, juce::Rectangle<int> source, int width, int height);

    juce::Image image;
    std::vector<juce::Image> scaledFrames;
    juce::Point<int> scaledFrameSize;
    int kind = -1;
    juce::dsp::FirstOrderTPTFilter<float> needleSmoother;
    int lastFrameDrawn = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
