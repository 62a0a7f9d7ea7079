#pragma once

#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

/** Treble lost when the tape loses contact with the head: a first-order low-pass per channel
    whose cutoff wanders with slow random noise between 20 kHz and a lowest cutoff set by the
    amount. Only positive excursions of the noise pull the cutoff down. The cutoff is
    recomputed every updateInterval samples and always stays below half the sample rate.
    With the amount at 0 the stage does nothing. */
class SignalLossFilter
{
public:
    SignalLossFilter();
    ~SignalLossFilter();

    /** Prepares the filters (allocating) and applies the current noise settings. */
    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    /** Filters the first two channels of the block in place. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** first.process (block) followed by second.process (block), with exactly their result
        and random draws; where both can take the block in stereo, the two run in one loop,
        the second a sample behind the first, so that their recursions overlap. */
    static void processPair (SignalLossFilter& first, SignalLossFilter& second,
                             const juce::dsp::AudioBlock<float>& block) noexcept;

    /** How far the cutoff may wander down, 0 (not at all: off) .. 1 (down to 100 Hz). */
    void setAmount (float x) noexcept;
    /** Gives the noise filters noiseCutoff and the shelves shelfGain. */
    void applyNoiseSettings() noexcept;

    /** How slowly the cutoff wanders: the cutoff of the noise low-pass and the gain of the
        noise's boost below 100 Hz. Any thread; the next process picks them up. */
    void setNoiseSettings (float cutoffHz, float linearShelfGain) noexcept;

    float getLowestCutoff() const noexcept  { return lowestCutoff; }
    /** The wandering cutoff in use on a channel (0 or 1), in Hz. */
    float getCutoff (int channel) const noexcept;

    /** Fixes the noise sequence. The product seeds randomly at construction; tests call this
        to get a repeatable run. */
    void setRandomSeed (juce::int64 seed) noexcept  { random.setSeed (seed); }

    static constexpr float offCutoff = 19000.0f;
    static constexpr float highestCutoff = 20000.0f;

private:
    /** One sample of a channel: steps its noise, every updateInterval samples moves its
        cutoff, and filters x. */
    float processOne (size_t channel, float white, float x) noexcept;

    void updateLowestFromNoise() noexcept;
    /** The generator's state numDraws draws after seed. */
    uint64_t skipDraws (uint64_t seed, size_t numDraws) noexcept;

    /** The cutoff (limited below half the rate) where the noise value n puts it. */
    float cutoffFor (float n) const noexcept;
    /** Moves a channel's cutoff to where the noise value n puts it. */
    void moveCutoff (size_t channel, float n) noexcept;

    struct StereoRun;
    /** Two filters' stereo runs in one loop, for processPair. */
    struct PairedRun;

    /** For a block that the stereo run can take (on, two channels or more, within the
        prepared size, the noise shelves' mix weights steady): takes up new noise settings and
        returns true. Otherwise returns false, possibly after taking up new noise settings. */
    bool startStereoBlock (const juce::dsp::AudioBlock<float>& block) noexcept;
    /** The rest of process for a block that startStereoBlock accepted: both channels side by
        side, the same steps as processOne on each. */
    void processStarted (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** A first-order topology-preserving low-pass (the same arithmetic as
        juce::dsp::FirstOrderTPTFilter's low-pass) kept inline, so that the per-sample step is
        not an out-of-line call. */
    struct LowPass
    {
        void setCutoffFrequency (float hz, double rate) noexcept
        {
            cutoff = hz;
            const auto g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / rate);
            G = g / (1 + g);
        }

        float processSample (float x) noexcept
        {
            const auto v = G * (x - s);
            const auto y = v + s;
            s = y + v;
            return y;
        }

        float cutoff = 1000.0f;
        float G = 0.0f;
        float s = 0.0f;
    };

    /** The noise path of a paired run (shelf and noise low-pass of both filters, four lanes)
        over eight samples as one linear map, derived from the coefficients it was made for. */
    struct NoiseChunkForm;
    std::unique_ptr<NoiseChunkForm> chunkForm;

    /** Changes (to a value no filter has had) whenever the coefficients of the noise path or
        the cutoff's range may change, so that a paired run may keep what it reads from them
        between blocks. */
    uint64_t settingsVersion = 0;
    void settingsChangedHere() noexcept;
    /** Whether the shelves' mix weights were seen steady since the last noise settings. */
    bool shelvesSteady = false;

    /** Where a paired run left the states of this filter's shelves, noise filters and
        low-passes in its lanes instead of handing them back: the pair's first filter, which
        keeps them for the pair's next run; nullptr while the filter holds its own states. */
    SignalLossFilter* statesHeldBy = nullptr;
    /** Hands the states that a paired run kept in lanes back to both filters of that pair.
        Everything that reads, steps or resets the states itself calls it first. */
    void takeStatesBack() noexcept;

    LowPass lowPass[2];
    juce::OwnedArray<juce::tesk::MultiModeStateVariableFilter> noiseFilters;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> shelves;
    juce::Random random;
    float lowestCutoff = offCutoff;
    /** Clamped noise values above this give a target cutoff certainly below lowestCutoff. */
    float lowestFromNoise = 0.0f;
    double sampleRate = 44100.0;
    std::atomic<float> noiseCutoff { 10.0f };
    std::atomic<float> shelfGain { 1.0f };
    std::atomic<bool> settingsChanged { false };
    int counters[2] {};
    static constexpr int updateInterval = 8;
    std::vector<float> noiseBuffer;
    /** The generator's jump over jumpLength draws, { multiplier, increment }. */
    std::pair<uint64_t, uint64_t> jump { 1, 0 };
    size_t jumpLength = 0;
};
