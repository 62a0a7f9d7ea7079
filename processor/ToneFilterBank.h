#pragma once

#include "dsp/FloatQuad.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "processor/ToneFilterLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The tone stage of the wet signal: a 400 Hz bass shelf, a 1500 Hz treble shelf, a
    high-pass and a low-pass filter, one chain per channel (at most two).

    Every setting moves over 0.05 s. While a setting moves the filters are updated and run
    sample by sample; at rest they keep their last setting and run block-wise. */
class ToneFilterBank
{
public:
    ToneFilterBank();

    /** Prepares the eight filters for one channel each (allocating) and the ramps, then resets. */
    void prepare (double sampleRate);

    /** Clears the filter states. */
    void reset() noexcept;

    /** Filters channels 0 and 1 of the buffer in place; with one input and one output channel
        only channel 0 (through the first chain). */
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept;

    void setBass (float dB) noexcept     { bass.setTargetValue (dB); }
    void setTreble (float dB) noexcept   { treble.setTargetValue (dB); }
    void setHighPass (float hz) noexcept { highPass.setTargetValue (hz); }
    void setLowPass (float hz) noexcept  { lowPass.setTargetValue (hz); }
    float getBass() const noexcept       { return bass.getTargetValue(); }
    float getTreble() const noexcept     { return treble.getTargetValue(); }
    float getHighPass() const noexcept   { return highPass.getTargetValue(); }
    float getLowPass() const noexcept    { return lowPass.getTargetValue(); }

    static constexpr float bassFrequency = 400.0f;
    static constexpr float trebleFrequency = 1500.0f;

private:
    static constexpr int maximumChannels = 2;

    /** process with every setting at rest: the filters keep their settings and run block-wise. */
    void processAtRest (float* const* channels, int numChannels, size_t numSamples) noexcept;
    /** process while a setting moves: one step of the moving settings, then each chain, per sample. */
    void processWhileMoving (float* const* channels, int numChannels, size_t numSamples) noexcept;
    /** Gives the filters the next value of each moving setting. */
    void advanceRamps() noexcept;

   #if DRIFT_OWL_SIMD_VECTOR
    /** Whether the first numChains chains are at rest in the way the combined passes below handle. */
    bool canRunChainsTogether (int numChains) const noexcept;
    /** Both chains over a block at rest as one software pipeline, all eight recursions overlapped. */
    void processChainsTogether (float* left, float* right, size_t numSamples) noexcept;
    /** The same for numBlocks runs of four samples, each filter stepping four samples at a
        time in its four-sample form. */
    void processBlocksTogether (float* left, float* right, size_t numBlocks) noexcept;
    /** processBlocksTogether where both pairs of shelves are flat (a gain of 0 dB, their three
        outputs summing to the input): the shelves pass the signal as it is and only their
        states move on, and the cut filters run as a two-stage pipeline. */
    void processBlocksThroughFlatShelves (float* left, float* right, size_t numBlocks) noexcept;
    /** The first chain over one channel at rest, its four recursions overlapped. */
    void processChainInOnePass (float* data, size_t numSamples) noexcept;
    /** The same for numBlocks runs of four samples in the filters' four-sample forms. */
    void processChainInBlocks (float* data, size_t numBlocks) noexcept;
    /** Both chains' filters in two sets of lanes: the shelves as low left, low right, high
        left, high right; the cut filters as high-pass left, right, low-pass left, right. */
    void stereoLanes (tone_lanes::LaneFilters& shelfFilters, tone_lanes::LaneFilters& cutFilters) const noexcept;
    /** Both chains' states in the lanes of stereoLanes: the shelves', then the cut filters'. */
    struct StereoStates { juce::tesk::FloatQuad shelfFirst, shelfSecond, cutFirst, cutSecond; };
    /** Hands the lanes' states back to their filters. */
    void giveBackStereo (const StereoStates& states) noexcept;
    /** The first chain's filters as the lanes low shelf, high shelf, high-pass, low-pass. */
    void chainLanes (tone_lanes::LaneFilters& filters) const noexcept;
    /** Hands lane's states (lanes as chainLanes) back to its filter. */
    void giveBackChain (int lane, float first, float second) noexcept;
    /** stereoLanes, from the settings gathered at an earlier block while they still hold:
        then only the states are read from the filters. The four-sample forms are brought up
        to date with the settings. */
    void currentStereoLanes (tone_lanes::LaneFilters& shelfFilters, tone_lanes::LaneFilters& cutFilters) noexcept;
    /** Gathers the stereo lanes' settings and brings their four-sample forms up to date,
        unless they are held already. */
    void holdStereoSettings() noexcept;
    /** Whether a shelf passes its input unchanged (its gain is 0 dB). */
    static bool isFlat (const juce::tesk::SaturatingMultiModeFilter& shelf) noexcept;
    /** chainLanes in the same way, with the mono form. */
    void currentChainLanes (tone_lanes::LaneFilters& filters) noexcept;
    /** Called wherever the filters' settings may change (a ramp step, a block outside the
        lanes, prepare): the lanes' settings are gathered afresh at their next block. */
    void forgetLaneSettings() noexcept  { stereoSettingsHeld = monoSettingsHeld = false; }

    /** The states the stereo four-sample lanes start from: those kept from the last block, or
        else the filters' own. */
    StereoStates stereoStates() const noexcept;
    /** The filters' own states into the lanes of stereoLanes (their settings are left as they are). */
    void readStereoStates (tone_lanes::LaneFilters& shelfFilters, tone_lanes::LaneFilters& cutFilters) const noexcept;
    /** Keeps the lanes' states, settled, for the next block instead of handing them to the
        filters: a block at rest takes them back in the same registers. */
    void keepStates (tone_lanes::FourStepLanes& shelfLanes, tone_lanes::FourStepLanes& cutLanes) noexcept;
    /** Hands kept states back to the filters: called before any other path reads them. */
    void handBackKeptStates() noexcept;

    /** The states of the stereo four-sample lanes while statesKept: the filters' own states
        are then out of date. */
    StereoStates kept;
    bool statesKept = false;

    tone_lanes::FourStepForm shelfForm, cutForm, monoForm;
    tone_lanes::LaneFilters heldShelves, heldCuts, heldChain;
    bool stereoSettingsHeld = false, monoSettingsHeld = false;
    // Whether the held stereo settings have every shelf flat.
    bool stereoShelvesFlat = false;
   #endif

    juce::SmoothedValue<float> bass { 0.0f }, treble { 0.0f };
    juce::SmoothedValue<float> highPass { 0.0f }, lowPass { 0.0f };
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> highPassFilters;
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> lowPassFilters;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> lowShelves;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> highShelves;
};
