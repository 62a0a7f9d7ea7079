#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The last stage of the wet signal: doubles the level, applies separate mid and side gains
    and renders the pair in mono, stereo or fake stereo (the right channel 5 ms late). */
class OutputStage
{
public:
    enum OutputMode
    {
        mono = 0,
        stereo = 1,
        fakeStereo = 2
    };

    /** Sizes the fake-stereo ring for 20 ms (allocating) and sets the gain ramps for the rate. */
    void prepare (double sampleRate);

    /** Works on channels 0 and 1 in place; with fewer than two output channels only the
        doubling applies. */
    void process (juce::AudioBuffer<float>& buffer, int numOutputChannels) noexcept;

    /** Mid and side gains, linear, reached over 0.05 s. */
    void setMidGain (float gain) noexcept  { mid.setTargetValue (gain); }
    void setSideGain (float gain) noexcept { side.setTargetValue (gain); }
    /** OutputMode; any value but mono and stereo gives fake stereo. */
    void setMode (int newMode) noexcept    { mode = newMode; }
    int getMode() const noexcept           { return mode; }
    float getMidGain() const noexcept      { return mid.getTargetValue(); }
    float getSideGain() const noexcept     { return side.getTargetValue(); }

    int getDelaySamples() const noexcept   { return delaySamples; }

private:
    juce::AudioBuffer<float> ring;
    int ringLength = 0;
    int writeIndex = 0;
    int delaySamples = 0;
    int mode = stereo;
    juce::SmoothedValue<float> mid { 0.0f }, side { 0.0f };
};
