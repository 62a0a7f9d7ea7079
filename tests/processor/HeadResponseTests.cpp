// The playback head in the record chain: the convolution with the embedded head response as
// the loader prepares it, the gain glide after the first preparation, the level-dependent
// treble shelf, real-time safety, independence from the host's block size, and the head's
// mark on the echoes of the whole processor.
#include "dsp/ImpulseResponsePreparation.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "processor/HeadResponse.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <DriftOwlResources.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace head_response_tests
{

namespace
{
using Signal = std::vector<float>;

/** Small enough that the envelope sees nothing (its window starts at -100 dB), so the shelf
    stays where silence puts it; the stage is linear, so outputs are compared after dividing
    by this height. */
constexpr float quiet = 1.0e-7f;

/** The embedded head response as the loader prepares it for a rate: decoded, trimmed,
    normalised at its own rate after being made minimum phase there; at another rate resampled
    (with silence around it), made minimum phase, cut to its resampled length and scaled by the
    rate ratio, so that its response in hertz stays the one at its own rate. */
juce::AudioBuffer<float> preparedHeadResponse (double rate)
{
    using namespace juce::tesk;
    auto decoded = loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (
                                           DriftOwlResources::Head1_FrequencyResponse_wav,
                                           (size_t) DriftOwlResources::Head1_FrequencyResponse_wavSize, false),
                                       441000);
    const auto trimmed = trimImpulseResponse (fixNumChannels (decoded.buffer));
    MinimumPhaseWorkArea work;

    auto atOwnRate = trimmed;
    makeMinimumPhase (atOwnRate, work);
    const auto gain = normalisingGain (atOwnRate);

    if (rate == decoded.sampleRate)
    {
        atOwnRate.applyGain (gain);
        return atOwnRate;
    }

    const auto margin = resamplingReach (decoded.sampleRate, rate);
    juce::AudioBuffer<float> padded (trimmed.getNumChannels(), trimmed.getNumSamples() + 2 * margin);
    padded.clear();
    for (int c = 0; c < trimmed.getNumChannels(); ++c)
        padded.copyFrom (c, margin, trimmed, c, 0, trimmed.getNumSamples());

    auto response = resampleImpulseResponse (padded, decoded.sampleRate, rate);
    makeMinimumPhase (response, work);
    response.setSize (response.getNumChannels(), resampledLength (trimmed.getNumSamples(), decoded.sampleRate, rate), true);
    response.applyGain ((float) (gain * decoded.sampleRate / rate));
    return response;
}

/** What the stage should play on one channel for a quiet input: the head response (direct
    convolution in double precision), times the output gain per sample, through the 8 kHz
    shelf at +6 dB. A shelf that starts from a preparation (firstPreparation) glides into
    its +6 dB setting over 0.05 s, as the stage's own does. */
Signal expectedQuietOutput (const Signal& x, const juce::AudioBuffer<float>& response, int channel, double rate,
                            const std::vector<float>& gains, bool firstPreparation)
{
    const auto* h = response.getReadPointer (channel % response.getNumChannels());
    const auto length = response.getNumSamples();

    juce::tesk::SaturatingMultiModeFilter shelf;
    shelf.setType (juce::tesk::SaturatingMultiModeFilter::highShelf);
    shelf.setFrequency (8000.0f);
    shelf.setQ (0.707f);

    if (! firstPreparation)
        shelf.setGain (juce::Decibels::decibelsToGain (6.0f));

    shelf.prepare (rate, 1);
    shelf.setGain (juce::Decibels::decibelsToGain (6.0f));

    Signal y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        double sum = 0.0;
        for (int k = 0; k < length && (size_t) k <= i; ++k)
            sum += (double) h[k] * x[i - (size_t) k];

        const auto g = i < gains.size() ? gains[i] : 1.0f;
        y[i] = shelf.processSample ((float) sum * g);
    }

    return y;
}

/** A head-response stage prepared for a rate and a host block, run on stereo signals in
    calls of a given length. */
struct Stage
{
    Stage (double rate, int maximumBlock) : sampleRate (rate)
    {
        head.prepare (rate, maximumBlock);
    }

    /** The loader builds the engine in the background; this waits (at most about 2 s) until
        it is installed, passing silence meanwhile. */
    bool waitForEngine()
    {
        for (int attempt = 0; attempt < 400 && ! head.isConvolutionReady(); ++attempt)
        {
            run ({ Signal (128, 0.0f), Signal (128, 0.0f) }, 128);
            juce::Thread::sleep (5);
        }

        return head.isConvolutionReady();
    }

    /** Lets the gain glide and the shelf's first setting arrive, then clears the state. */
    void settle()
    {
        const auto n = (size_t) (0.1 * sampleRate);
        run ({ Signal (n, 0.0f), Signal (n, 0.0f) }, 128);
        head.reset();
    }

    std::vector<Signal> run (std::vector<Signal> channels, int callLength)
    {
        const auto n = channels[0].size();

        for (size_t start = 0; start < n; start += (size_t) callLength)
        {
            float* pointers[] = { channels[0].data() + start, channels[1].data() + start };
            head.process (juce::dsp::AudioBlock<float> (pointers, 2, juce::jmin ((size_t) callLength, n - start)));
        }

        return channels;
    }

    double sampleRate;
    HeadResponse head;
};

Signal noise (size_t n, float level, juce::int64 seed)
{
    juce::Random random (seed);
    Signal x (n);
    for (auto& v : x)
        v = level * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

Signal sine (size_t n, double hz, double rate, float level)
{
    Signal x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

/** Amplitude of the component at hz over [start, start + length). */
double toneAmplitude (const float* x, int start, int length, double hz, double rate)
{
    std::complex<double> sum;
    for (int i = start; i < start + length; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return 2.0 * std::abs (sum) / length;
}

/** Largest difference between a stage output (divided by `scale`) and the expected signal,
    relative to the expected signal's peak. */
double relativeError (const Signal& actual, const Signal& expected, float scale)
{
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double) actual[i] / scale - expected[i]));
        peak = std::max (peak, (double) std::abs (expected[i]));
    }
    return worst / peak;
}
} // namespace

TEST (HeadResponse, AQuietImpulseComesBackAsThePreparedHeadResponseWithSixDecibelsOfTreble)
{
    // 192 kHz makes the response longer than the 2048-sample head, so its tail runs too.
    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        Stage stage (rate, 512);
        ASSERT_TRUE (stage.waitForEngine()) << rate;
        stage.settle();

        const auto response = preparedHeadResponse (rate);
        const auto n = (size_t) response.getNumSamples() + 1000;
        Signal impulse (n, 0.0f);
        impulse[0] = quiet;

        const auto out = stage.run ({ impulse, impulse }, 128);

        Signal unitImpulse (n, 0.0f);
        unitImpulse[0] = 1.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto expected = expectedQuietOutput (unitImpulse, response, channel, rate, {}, false);
            EXPECT_LT (relativeError (out[(size_t) channel], expected, quiet), 1.0e-4) << "channel " << channel << " at " << rate;
        }
    }
}

TEST (HeadResponse, AfterTheFirstPreparationTheOutputGlidesToUnityAndLaterPreparationsStayThere)
{
    constexpr double rate = 48000.0;
    const auto response = preparedHeadResponse (rate);
    // Different signals on the two channels, so that each must come back from its own shelf.
    const auto x = noise ((size_t) (0.08 * rate), quiet, 3);
    const auto y = noise ((size_t) (0.08 * rate), quiet, 4);
    const auto unit = [] (const Signal& v) { Signal s (v); for (auto& e : s) e /= quiet; return s; };
    const auto unitX = unit (x), unitY = unit (y);

    // From 10^0.665 down to 1 over floor (0.05 s x rate) steps, one step per sample.
    const auto steps = (int) std::floor (0.05 * rate);
    const auto start = std::pow (10.0f, 0.665f);
    std::vector<float> glide ((size_t) steps);
    for (int i = 0; i < steps; ++i)
        glide[(size_t) i] = start + (1.0f - start) * (float) (i + 1) / (float) steps;

    Stage stage (rate, 512);
    ASSERT_TRUE (stage.head.isConvolutionReady());    // the preparation itself installs the engine
    // Calls of 127 samples: runs of the shelf that end on odd samples too.
    const auto first = stage.run ({ x, y }, 127);
    EXPECT_LT (relativeError (first[0], expectedQuietOutput (unitX, response, 0, rate, glide, true), quiet), 1.0e-4);
    EXPECT_LT (relativeError (first[1], expectedQuietOutput (unitY, response, 1, rate, glide, true), quiet), 1.0e-4);

    stage.head.prepare (rate, 512);
    const auto later = stage.run ({ x, y }, 128);
    EXPECT_LT (relativeError (later[0], expectedQuietOutput (unitX, response, 0, rate, {}, false), quiet), 1.0e-4);
    EXPECT_LT (relativeError (later[1], expectedQuietOutput (unitY, response, 1, rate, {}, false), quiet), 1.0e-4);
}

TEST (HeadResponse, AToneInTheBandKeepsItsLevelAtEveryRate)
{
    // The response is resampled for each rate, and cut above the band where the rate is low:
    // a 1 kHz tone must come through at the level it has at the response's own 44.1 kHz.
    const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                             88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    std::vector<double> levels;

    for (const auto rate : rates)
    {
        Stage stage (rate, 512);
        ASSERT_TRUE (stage.waitForEngine()) << rate;
        stage.settle();

        const auto n = (size_t) (0.3 * rate);
        const auto x = sine (n, 1000.0, rate, quiet);
        const auto out = stage.run ({ x, x }, 128);
        levels.push_back (20.0 * std::log10 (toneAmplitude (out[0].data(), (int) (0.2 * rate), (int) (0.1 * rate), 1000.0, rate) / quiet));
    }

    const auto reference = levels[5];

    for (size_t r = 0; r < levels.size(); ++r)
        EXPECT_NEAR (levels[r], reference, 0.1) << "at " << rates[r] << " Hz";
}

TEST (HeadResponse, LoudPassagesLoseTheTrebleThatQuietOnesGain)
{
    // A 1 kHz tone drives the envelope; a small 16 kHz probe rides on it. Against the quiet
    // case the probe loses close to 18 dB (the shelf falls 18 dB per unit of envelope) while
    // the tone itself, far below the shelf, keeps its level.
    constexpr double rate = 48000.0;
    const auto n = (size_t) (2.0 * rate);
    const auto measureStart = (int) (1.5 * rate), measureLength = (int) (0.25 * rate);

    double gains[2][2] {};    // [loud][tone, probe]

    for (int loud = 0; loud < 2; ++loud)
    {
        const auto level = loud == 1 ? 1.0f : quiet;
        auto x = sine (n, 1000.0, rate, 0.8f * level);
        const auto probe = sine (n, 16000.0, rate, 0.01f * level);
        for (size_t i = 0; i < n; ++i)
            x[i] += probe[i];

        Stage stage (rate, 512);
        stage.settle();
        const auto out = stage.run ({ x, x }, 128);
        gains[loud][0] = toneAmplitude (out[0].data(), measureStart, measureLength, 1000.0, rate) / (0.8 * level);
        gains[loud][1] = toneAmplitude (out[0].data(), measureStart, measureLength, 16000.0, rate) / (0.01 * level);
    }

    const auto toneChangeDb = 20.0 * std::log10 (gains[1][0] / gains[0][0]);
    const auto probeChangeDb = 20.0 * std::log10 (gains[1][1] / gains[0][1]);
    EXPECT_NEAR (toneChangeDb, 0.0, 1.0);
    EXPECT_NEAR (probeChangeDb, -17.5, 1.5);
}

TEST (HeadResponse, TheOutputDoesNotDependOnTheHostBlockOrTheCallLength)
{
    // The tape calls the stage in chunks of at most 128 samples whatever the host's block.
    struct Case { int maximumBlock, callLength; };
    const Case cases[] = { { 128, 128 }, { 4096, 128 }, { 64, 64 }, { 4096, 4096 }, { 512, 100 } };

    constexpr double rate = 48000.0;
    const auto x = noise ((size_t) (0.5 * rate), 0.3f, 11);
    const auto y = noise ((size_t) (0.5 * rate), 0.3f, 12);
    std::vector<Signal> reference;

    for (const auto& c : cases)
    {
        Stage stage (rate, c.maximumBlock);
        ASSERT_TRUE (stage.waitForEngine());
        const auto out = stage.run ({ x, y }, c.callLength);

        if (reference.empty())
        {
            reference = out;
            continue;
        }

        for (size_t channel = 0; channel < 2; ++channel)
        {
            float worst = 0.0f;
            for (size_t i = 0; i < x.size(); ++i)
                worst = std::max (worst, std::abs (out[channel][i] - reference[channel][i]));
            EXPECT_LT (worst, 1.0e-5f) << "host block " << c.maximumBlock << ", calls of " << c.callLength << ", channel " << channel;
        }
    }
}

TEST (HeadResponse, ProcessingAllocatesNothingAndLeavesSignalsAloneBeforeThePreparation)
{
    HeadResponse unprepared;
    Signal left (128, 0.5f), right (128, -0.5f);
    float* pointers[] = { left.data(), right.data() };
    unprepared.process (juce::dsp::AudioBlock<float> (pointers, 2, 128));
    EXPECT_EQ (left, Signal (128, 0.5f));
    EXPECT_EQ (right, Signal (128, -0.5f));

    Stage stage (44100.0, 4096);
    ASSERT_TRUE (stage.waitForEngine());
    const auto x = noise (44100, 0.5f, 5);
    std::vector<Signal> channels { x, x };

    AllocationCounter counter;
    for (size_t start = 0; start < x.size(); start += 128)
    {
        float* chunk[] = { channels[0].data() + start, channels[1].data() + start };
        stage.head.process (juce::dsp::AudioBlock<float> (chunk, 2, juce::jmin ((size_t) 128, x.size() - start)));
    }
    EXPECT_EQ (counter.getAllocations(), 0u);
}

TEST (ProcessorHeadResponse, EchoesCarryTheHeadBumpAboveTheMids)
{
    // Through the whole processor, one head at its default time: the head's low-frequency
    // bump lifts a 100 Hz echo above a 1 kHz one by about 3 dB. Without the head response
    // in the record path both would come back at the same level.
    constexpr double rate = 48000.0;
    double echoDb[2] {};
    const double frequencies[] = { 100.0, 1000.0 };

    for (int f = 0; f < 2; ++f)
    {
        ProcessorHarness h;
        h.makeNeutral();
        h.set ("HEAD_2_ACTIVE", "OFF");
        h.set ("HEAD_3_ACTIVE", "OFF");
        h.set ("SUSTAIN", "0");
        h.prepare (rate, 512);

        juce::AudioBuffer<float> silence (2, (int) (0.5 * rate));
        silence.clear();
        h.process (silence);

        const auto burst = sine ((size_t) (0.1 * rate), frequencies[f], rate, 0.1f);
        juce::AudioBuffer<float> buffer (2, (int) (0.3 * rate));
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), burst.data(), (int) burst.size());
        h.process (buffer);

        // Head 1 plays a 1/16 note at 120 BPM: 0.125 s.
        const auto echo = (int) (0.125 * rate) + (int) (0.02 * rate);
        echoDb[f] = 20.0 * std::log10 (toneAmplitude (buffer.getReadPointer (0), echo, (int) (0.05 * rate), frequencies[f], rate) / 0.1);
    }

    EXPECT_GT (echoDb[0] - echoDb[1], 2.0);
    EXPECT_LT (echoDb[0] - echoDb[1], 5.0);
}

} // namespace head_response_tests
