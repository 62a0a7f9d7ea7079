#pragma once

#include "dsp/BallisticsEnvelope.h"
#include "visualisation/AudioVisualisationComponent.h"

#include <array>

namespace juce::tesk
{

/** Stereo vector scope with correlation and balance readings. The audio thread queues sample
    pairs (every decimation-th pair after a low-pass just below the new Nyquist frequency);
    each analysis takes the newest 1024 pairs, turns them into (radius, angle) points with
    the mono direction vertical, averages a balance term (+1 left only, -1 right only, 0 for
    the centre) and a correlation term (the sign of L x R, 0 when either is 0) and smooths
    both with attack/release envelopes at the refresh rate. The paint fades the previous
    traces by the persistence and joins the newest 1024 points, scaled so the loudest point
    of each analysis reaches the edge of the square (a point's radius times half the side;
    quiet signals are magnified at most eight times).

    Choices: 2 channels; decimation 1 (no filtering); queues of 8192 pairs and 4096 points;
    persistence 0.7 (0 clears every frame, 1 never fades); dark background, green trace,
    grey guides and text. Pushing a block of other than two channels does nothing. */
class VectorScopeComponent : public AudioVisualisationComponent
{
public:
    struct ScopeColours
    {
        Colour background { 0xff0d1110 };
        Colour trace { 0xff7dffa8 };
        Colour guides { 0xff3a4440 };
        Colour text { 0xffc0c8c4 };
    };

    static constexpr int maximumPairsPerAnalysis = 1024;
    static constexpr int maximumPointsPerPaint = 1024;

    explicit VectorScopeComponent (int decimationToUse = 1);
    ~VectorScopeComponent() override;

    /** Samples per stored pair (at least 1); takes effect at the next startAudio. */
    void setDecimation (int samplesPerPair) noexcept  { decimation = jmax (1, samplesPerPair); }
    int getDecimation() const noexcept                { return decimation; }
    void setPersistence (float zeroToOne) noexcept    { persistence = jlimit (0.0f, 1.0f, zeroToOne); }
    void setColours (const ScopeColours& c)           { colours = c; }

    float getCorrelation() const noexcept  { return correlation.load(); }
    float getBalance() const noexcept      { return balance.load(); }
    /** Pairs queued and not yet analysed, and points waiting for the paint. */
    int getNumQueuedPairs() const noexcept  { return inputFifo.getNumReady(); }
    int getNumQueuedPoints() const noexcept { return pointFifo.getNumReady(); }

    void startAudio (double sampleRate, int maximumBlockSize, bool resetBuffers) override;
    void pushBlock (const dsp::AudioBlock<float>& block, float gain) override;
    void analyseAudio() override;
    void resetAnalysis() override;
    void startRefreshTimer() override;
    void paintVisualisation (Graphics&) override;

    /** Clears the filters and both queues; readings back to 0. */
    void resetScope();

private:
    struct ScopePoint { float radius, angle; };

    void queuePairs (const float* left, const float* right, int numPairs, int stride);
    void analysePairs (int count);
    void drawTrace (Graphics&, Rectangle<float> square);

    int decimation = 1;
    int decimationPhase = 0;
    std::array<IIRFilter, 2> filters;
    std::array<CriticalSection, 2> filterLocks;
    AudioBuffer<float> workBuffer;

    AbstractFifo inputFifo { 8192 };
    AudioBuffer<float> inputQueue { 2, 8192 };
    AbstractFifo pointFifo { 4096 };
    std::array<ScopePoint, 4096> pointQueue {};
    std::array<ScopePoint, maximumPairsPerAnalysis> analysed {};

    BallisticsEnvelope balanceEnvelope, correlationEnvelope;
    std::atomic<float> balance { 0.0f }, correlation { 0.0f };

    Image trace;
    float persistence = 0.7f;
    ScopeColours colours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorScopeComponent)
};

} // namespace juce::tesk
