#pragma once

#include "processor/Ducker.h"
#include "processor/HumGenerator.h"
#include "processor/LoopSnap.h"
#include "processor/OutputStage.h"
#include "processor/TapeDelay.h"
#include "processor/ToneFilterBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The wet path: turns one block of the gain-adjusted input into the wet signal, in place,
    running loop snap, the tape delay, the ducker, the hum, the tone stage and the output stage
    in that order.

    The engine works on one or two channels: whatever a buffer carries beyond its first two
    channels is left alone, and a block longer than the prepared maximum is processed in
    pieces of at most that size. It allocates and locks nothing while processing; everything
    runs on the audio thread, the setters included. */
class TapeEngine
{
public:
    TapeEngine() = default;

    /** Prepares every stage for the rate and the largest block (allocating). */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Clears the tape, the filter states and the envelopes; the next loop-snap dip comes one
        period from now. */
    void reset() noexcept;

    /** Replaces the first numOutputChannels channels of buffer with the wet signal.
        dryBuffer holds the block's untouched input (its first numInputChannels channels) and
        drives the ducker; it is only read. The two flags say whether the dry copy and the
        gain-adjusted input carry a signal; they drive the hiss and hum auto-mutes. */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                  int numInputChannels, int numOutputChannels,
                  bool drySignalPresent, bool inputSignalPresent) noexcept;

    void setHeadActive (int head, bool active)  { tapeDelay.setHeadActive (head, active); }
    void setHeadGain (int head, float gain)     { tapeDelay.setHeadGain (head, gain); }
    void setHeadPan (int head, float pan)       { tapeDelay.setHeadPan (head, pan); }
    void setHeadHighPass (int head, float hz)   { tapeDelay.setHeadHighPass (head, hz); }
    void setHeadLowPass (int head, float hz)    { tapeDelay.setHeadLowPass (head, hz); }

    int getMaximumBlockSize() const noexcept    { return maximumBlockSize; }

    // The stages, reachable for their own setters and, after a block, for the meter buffers
    // (the tape delay's head and modulation outputs, the ducker's gains).
    LoopSnap loopSnap;
    TapeDelay tapeDelay;
    OutputStage outputStage;
    ToneFilterBank toneFilterBank;
    Ducker ducker;
    HumGenerator humGenerator;

private:
    static constexpr int maximumChannels = 2;

    void processPiece (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                       int numInputChannels, int numOutputChannels,
                       bool drySignalPresent, bool inputSignalPresent) noexcept;

    int maximumBlockSize = 0;
};
