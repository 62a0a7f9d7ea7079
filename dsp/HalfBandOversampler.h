#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::tesk
{

/** Oversampling by 2, 4 or 8 with a cascade of half-band equiripple FIR stages, or a 1x
    pass-through. Each stage uses the filters juce::dsp::FilterDesign designs for
    juce::dsp::Oversampling's equiripple stages in their default (not maximum) quality, and
    sums their taps in the same order, so it gives the same samples. Instead of shifting a
    history every sample, each filter appends a whole block behind the previous block's tail,
    skips the zero taps, folds the symmetric ones and sums several outputs side by side; the
    tail is moved to the front once per block. The latency is the same too, and is not
    compensated. */
class HalfBandOversampler
{
public:
    /** numStages 0 gives the 1x pass-through, 1..3 give factors 2..8. */
    HalfBandOversampler (size_t numChannels, size_t numStages);

    /** Allocates the buffers for blocks of up to maximumNumberOfSamplesBeforeOversampling, then
        clears every history. */
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;

    /** Upsamples the block (as many channels as it has, up to the prepared number) into the
        internal buffer and returns it: all prepared channels, factor times the samples. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    /** Downsamples the internal buffer into the block's channels and samples. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    /** The latency at the base rate, in samples (fractional). */
    float getLatencyInSamples() const noexcept;
    size_t getOversamplingFactor() const noexcept  { return factor; }

private:
    /** A half-band filter's taps and, per channel, the inputs that meet its even-indexed taps
        (the odd-indexed taps other than the centre are zero): the last M - 1 inputs of the
        previous block followed by the current block's, so that every output's taps see one
        contiguous run and consecutive outputs can be summed side by side. */
    struct HalfBand
    {
        void design (float normalisedTransitionWidth, float stopbandDb, size_t numChannels);
        void allocate (size_t maximumInputs);
        void reset() noexcept;

        /** Appends n inputs (times gain) to the channel's history and returns the history,
            whose samples i .. i + M - 1 are output i's inputs. */
        float* load (size_t channel, const float* input, float gain, size_t n) noexcept;
        /** Output i's sum over the symmetric tap pairs, in the order of increasing tap index. */
        void sumPairs (const float* history, size_t n, float* sums) const noexcept;
        /** Keeps the last M - 1 inputs for the next block. */
        void keep (float* history, size_t n) const noexcept;

        std::vector<float> pairTaps;   // the taps at indices 0, 2, 4, .. below the centre
        float centreTap = 0.0f;
        int order = 0;
        size_t length = 0;             // N, the number of taps
        size_t historyLength = 0;      // M, the even-indexed taps
        size_t centreIndex = 0;        // the history index that meets the centre tap
        size_t numChannels = 0;
        size_t capacity = 0;           // per channel: M - 1 + the largest block
        bool wideSums = false;         // sumPairs runs eight outputs at a time (WidePairSums)
        std::vector<float> history;
    };

    struct Stage
    {
        HalfBand up, down;
        // Per channel, the odd inputs that meet the centre tap oddLength = (N / 2) / 2 + 1
        // outputs later: the last block's newest oddLength, then the current block's.
        std::vector<float> oddDelay;
        size_t oddLength = 0;
        size_t oddCapacity = 0;             // per channel: oddLength + the largest block
        juce::AudioBuffer<float> buffer;
        std::vector<float> sums;

        float getLatencyInSamples() const noexcept;
        void upsample (const juce::dsp::AudioBlock<const float>& input) noexcept;
        void downsample (juce::dsp::AudioBlock<float>& output) noexcept;
    };

    size_t numChannels;
    size_t factor = 1;
    std::vector<Stage> stages;
    juce::AudioBuffer<float> passThrough;
};

} // namespace juce::tesk
