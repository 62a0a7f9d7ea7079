#pragma once

#include "dsp/FourSampleMap.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SmoothedGain.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Mains hum added to the wet signal: a 50 or 60 Hz square wave, scaled by the hum level,
    softened by a 350 Hz low-pass and faded in and out by the auto-mute.

    With auto-mute on the hum fades out over 0.1 s once no signal is present and is then not
    generated at all (its phase stands still) until a signal returns and it fades back in. */
class HumGenerator
{
public:
    HumGenerator();

    /** Sizes the work buffer (allocating) and sets the ramps and the filter for the rate. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Adds the hum to the first numOutputChannels channels of the buffer (at most two).
        A buffer longer than the prepared maximum is handled in pieces. */
    void process (juce::AudioBuffer<float>& buffer, bool signalPresent, int numOutputChannels) noexcept;

    /** Recomputes the phase increment from the mains frequency and the sample rate. */
    void updateFrequency() noexcept;

    /** Hum level as a linear gain, reached over 0.05 s. */
    void setLevel (float gain) noexcept             { level.setTargetValue (gain); }
    void setAutoMute (bool shouldAutoMute) noexcept { autoMute = shouldAutoMute; }
    /** 60 Hz when true, 50 Hz when false; updateFrequency() makes it take effect. */
    void setSixtyHertz (bool sixty) noexcept        { sixtyHertz = sixty; }
    float getLevel() const noexcept                 { return level.getTargetValue(); }
    bool isAutoMuting() const noexcept              { return autoMute; }
    /** The hum's fundamental in Hz, as the last updateFrequency() set it. */
    double getFrequency() const noexcept            { return increment * sampleRate / twoPi; }

private:
    bool isMutedAndIdle (bool signalPresent) const noexcept
    {
        return autoMute && ! signalPresent && ! autoMuteGain.isSmoothing();
    }

    /** The phase one sample on. */
    double advance (double p) const noexcept
    {
        p += increment;
        while (p >= twoPi)
            p -= twoPi;
        return p;
    }

    /** The next numSamples samples of hum, filtered, into the work buffer. */
    void generatePiece (int numSamples) noexcept;
    /** The hum's low-pass over the first numSamples samples of hum, in place. */
    void filterPiece (float* hum, int numSamples) noexcept;
    void addPiece (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept;

    double increment = 0.0;
    double phase = 0.0;
    juce::tesk::SmoothedGain level { 0.0f };
    juce::tesk::SmoothedGain autoMuteGain { 0.0f };
    static constexpr double twoPi = 6.283185307179586;
    static constexpr double pi = 3.141592653589793;  // where the square wave turns negative
    juce::tesk::MultiModeStateVariableFilter filter;
   #if DRIFT_OWL_SIMD_VECTOR
    /** generatePiece with the level at rest: the square wave and the low-pass in one pass. */
    void makeSteadyPiece (float* hum, int numSamples) noexcept;
    /** The low-pass's four-sample form, brought up to date with its coefficients. */
    const juce::tesk::FourSampleMap<2>::Loaded& updateFourSamples() noexcept;

    juce::tesk::FourSampleMap<2> fourSamples;
    juce::tesk::FourSampleMap<2>::Loaded fourSampleSteps;
   #endif
    bool autoMute = true;
    bool sixtyHertz = true;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> humBuffer;
};
