#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The last stage of the wet signal: doubles the level, applies separate mid and side gains
    and renders the pair in mono, stereo or fake stereo (the right channel 5 ms late).

    A change of mode crossfades from the old rendering to the new one over modeFadeSeconds.
    The fake-stereo ring takes the right channel in every mode, so that a fade into fake
    stereo starts from the recent signal. */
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
    /** OutputMode; any value but mono and stereo gives fake stereo. Crossfades from the
        present rendering (even one half-way through a fade) over modeFadeSeconds; before the
        first prepare the mode is taken at once. */
    void setMode (int newMode) noexcept;
    /** The mode last set (the one a running fade goes to). */
    int getMode() const noexcept           { return mode; }
    float getMidGain() const noexcept      { return mid.getTargetValue(); }
    float getSideGain() const noexcept     { return side.getTargetValue(); }

    int getDelaySamples() const noexcept   { return delaySamples; }

    static constexpr double modeFadeSeconds = 0.05;

private:
    static constexpr int numModes = 3;

    static int modeIndex (int newMode) noexcept  { return newMode == mono || newMode == stereo ? newMode : fakeStereo; }
    void applyMidSide (float* left, float* right, int numSamples) noexcept;
    void renderFakeStereo (float* right, int numSamples) noexcept;
    void keepRight (const float* right, int numSamples) noexcept;
    void renderFade (float* left, float* right, int numSamples) noexcept;
    /** Each rendering's weight at the fade's present position. */
    void modeWeights (float position, float (&weights)[numModes]) const noexcept;

    juce::AudioBuffer<float> ring;
    int ringLength = 0;
    int writeIndex = 0;
    int delaySamples = 0;
    int mode = stereo;
    juce::SmoothedValue<float> mid { 0.0f }, side { 0.0f };
    // The mode fade runs from 0 to 1: from the weights the renderings had when it started to
    // the present mode alone.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> modeFade { 1.0f };
    float fadeStart[numModes] { 0.0f, 1.0f, 0.0f };
};
