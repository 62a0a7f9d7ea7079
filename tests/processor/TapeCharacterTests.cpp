// Behaviour of the tape's modulation stages: wow and flutter, modulation noise and scrape
// flutter, alone and as the tape character's chain.
#include "ColourTestTools.h"

#include "processor/ModulationNoise.h"
#include "processor/ScrapeFlutter.h"
#include "processor/TapeCharacter.h"
#include "processor/TapeShaping.h"
#include "processor/WowFlutterModulator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tape_character_tests
{

namespace
{
/** Uniform noise in [-0.5, 0.5) on every channel, from juce::Random with the given seed. */
juce::AudioBuffer<float> noiseBuffer (int channels, int length, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
    return buffer;
}

std::vector<float> runThrough (WowFlutterModulator& stage, const std::vector<float>& input, size_t blockSize = 128)
{
    auto output = input;
    for (size_t start = 0; start < output.size(); start += blockSize)
    {
        float* channels[] = { output.data() + start };
        stage.process (juce::dsp::AudioBlock<float> (channels, 1, std::min (blockSize, output.size() - start)));
    }
    return output;
}

/** The delay the stage applied at each sample, in milliseconds, read off a ramp input
    (input n at sample n): the output is the ramp's value at n - 1 - delay. */
std::vector<double> delaysOfRamp (double rate, float wow, float flutter, juce::int64 seed, double seconds = 1.0)
{
    WowFlutterModulator stage;
    stage.setRandomSeed (seed);
    stage.setWow (wow);
    stage.setFlutter (flutter);
    stage.prepare (rate, 128);

    std::vector<float> ramp ((size_t) (rate * seconds));
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    const auto out = runThrough (stage, ramp);
    std::vector<double> delays (out.size());
    for (size_t i = 0; i < out.size(); ++i)
        delays[i] = ((double) i - 1.0 - out[i]) * 1000.0 / rate;
    return delays;
}

TEST (WowFlutter, atRestTheStageIsAnExactOneSampleDelay)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        for (size_t channels : { 1u, 2u })
        {
            WowFlutterModulator stage;
            stage.prepare (rate, 512);

            juce::AudioBuffer<float> buffer ((int) channels, 4000);
            juce::Random random (3);
            for (size_t c = 0; c < channels; ++c)
                for (int i = 0; i < 4000; ++i)
                    buffer.setSample ((int) c, i, random.nextFloat() * 2.0f - 1.0f);
            juce::AudioBuffer<float> input (buffer);

            // Odd block sizes, so the ring position is carried across calls.
            for (int start = 0, size = 1; start < 4000; start += size, size = size % 97 + 13)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                stage.process (block.getSubBlock ((size_t) start, (size_t) std::min (size, 4000 - start)));
            }

            for (size_t c = 0; c < channels; ++c)
            {
                EXPECT_EQ (buffer.getSample ((int) c, 0), 0.0f);
                for (int i = 1; i < 4000; ++i)
                    ASSERT_EQ (buffer.getSample ((int) c, i), input.getSample ((int) c, i - 1)) << rate << " " << c << " " << i;
            }
        }
    }
}

TEST (WowFlutter, stereoGivesEachChannelWhatTheStageGivesItInMono)
{
    // Stereo reads four samples at a time where no read reaches the frames those four write,
    // and one by one elsewhere; mono always one by one. The noise does not depend on the
    // channels, so each stereo channel must equal a mono run on it, to the bit: with delays
    // of many frames, with delays that pass within four frames (a small wow), at rest, over
    // the ring's wrap (one second) and in blocks that are not multiples of four.
    struct Case { float wow, flutter; int blockSize; };
    for (auto [wow, flutter, blockSize] : { Case { 0.4f, 0.3f, 64 }, Case { 0.04f, 0.0f, 37 }, Case { 0.0f, 0.0f, 128 },
                                            Case { 0.1f, 0.05f, 1 } })
    {
        SCOPED_TRACE (testing::Message() << wow << " wow, " << flutter << " flutter, blocks of " << blockSize);

        WowFlutterModulator stereo, left, right;
        for (auto* stage : { &stereo, &left, &right })
        {
            stage->setRandomSeed (5);
            stage->setWow (wow);
            stage->setFlutter (flutter);
            stage->prepare (48000.0, 128);
        }

        const int length = 60000;
        auto both = noiseBuffer (2, length, 8);
        juce::AudioBuffer<float> single[] { juce::AudioBuffer<float> (1, length), juce::AudioBuffer<float> (1, length) };
        for (int c = 0; c < 2; ++c)
            single[c].copyFrom (0, 0, both, c, 0, length);

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = (size_t) std::min (blockSize, length - start);
            stereo.process (juce::dsp::AudioBlock<float> (both).getSubBlock ((size_t) start, n));
            left.process (juce::dsp::AudioBlock<float> (single[0]).getSubBlock ((size_t) start, n));
            right.process (juce::dsp::AudioBlock<float> (single[1]).getSubBlock ((size_t) start, n));
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (both.getSample (c, i), single[c].getSample (0, i)) << c << " " << i;
    }
}

TEST (WowFlutter, delayScalesWithEachAmountAndTheTwoAdd)
{
    const double rate = 48000.0;
    const juce::int64 seed = 99;
    const size_t skip = 2000; // the ring must hold the samples being read

    const auto wowFull = delaysOfRamp (rate, 0.4f, 0.0f, seed);
    const auto wowHalf = delaysOfRamp (rate, 0.2f, 0.0f, seed);
    const auto flutterFull = delaysOfRamp (rate, 0.0f, 0.3f, seed);
    const auto both = delaysOfRamp (rate, 0.4f, 0.3f, seed);

    for (size_t i = skip; i < wowFull.size(); ++i)
    {
        // Within the rounding of single-precision read positions (a few hundredths of a sample).
        ASSERT_NEAR (wowFull[i], 2.0 * wowHalf[i], 1.5e-3) << i;
        ASSERT_NEAR (both[i], wowFull[i] + flutterFull[i], 1.5e-3) << i;
    }
}

TEST (WowFlutter, trianglesSetTheFloorOfTheDelayAndNoiseOnlyAddsToIt)
{
    const double rate = 44100.0;
    const float wow = 0.4f, flutter = 0.3f;
    const size_t skip = 2000;
    const auto wowDelays = delaysOfRamp (rate, wow, 0.0f, 7);
    const auto flutterDelays = delaysOfRamp (rate, 0.0f, flutter, 7);

    const auto turn = 2.0 * juce::MathConstants<double>::pi;
    double largestWow = 0.0;

    for (size_t i = skip; i < wowDelays.size(); ++i)
    {
        // The phase of sample i is i increments, each 2 pi x frequency / rate, kept in [0, 2 pi).
        const auto wowPhase = (float) std::fmod ((double) i * turn / rate, turn);
        const auto flutterPhase = (float) std::fmod ((double) i * 10.0 * turn / rate, turn);

        const auto wowTriangle = 0.65 * wow * 4.0 * TapeShaping::triangle01 (wowPhase);
        const auto flutterTriangle = 0.65 * flutter * TapeShaping::triangle01 (flutterPhase);

        ASSERT_GE (wowDelays[i], wowTriangle - 2.0e-3) << i;
        ASSERT_GE (flutterDelays[i], flutterTriangle - 2.0e-3) << i;
        largestWow = std::max (largestWow, wowDelays[i]);
    }

    // The slow triangle alone reaches 0.4 x 0.65 x 4 = 1.04 ms; the noise only lengthens it.
    EXPECT_GE (largestWow, 1.04 - 2.0e-3);
    EXPECT_LT (largestWow, 10.0);
}

TEST (WowFlutter, sameSeedSameWanderingDifferentSeedsDiffer)
{
    const auto a = delaysOfRamp (48000.0, 0.4f, 0.3f, 1);
    const auto b = delaysOfRamp (48000.0, 0.4f, 0.3f, 1);
    const auto c = delaysOfRamp (48000.0, 0.4f, 0.3f, 2);

    EXPECT_EQ (a, b);
    double difference = 0.0;
    for (size_t i = 2000; i < a.size(); ++i)
        difference = std::max (difference, std::abs (a[i] - c[i]));
    EXPECT_GT (difference, 1.0e-3);
}

TEST (WowFlutter, preparingAgainStartsTheWanderingAfreshAtTheNewRate)
{
    // The noise chains' states carry over from block to block; a preparation starts them from
    // 0 with the coefficients of its rate, so a stage prepared before wanders as a new one.
    std::vector<float> ramp (24000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;

    const auto wander = [&ramp] (bool preparedBefore)
    {
        WowFlutterModulator stage;
        stage.setWow (0.4f);
        stage.setFlutter (0.3f);

        if (preparedBefore)
        {
            stage.setRandomSeed (3);
            stage.prepare (44100.0, 128);
            runThrough (stage, ramp);
        }

        stage.setRandomSeed (5);
        stage.prepare (48000.0, 128);
        return runThrough (stage, ramp);
    };

    EXPECT_EQ (wander (true), wander (false));
}

namespace
{
/** The wow and flutter delay in ms at each sample, worked out from the stage's description
    in double precision: a 1 Hz triangle (x 4) and a 10 Hz triangle, each with a wandering of
    white noise through a low shelf (+60 dB for wow, +40 dB for flutter, at 100 Hz) and two
    low-passes (1 Hz for wow, 10 Hz for flutter), made non-negative by a soft magnitude. The
    noise comes from a generator seeded as the stage's, drawn wow first, then flutter. */
std::vector<double> modelDelays (double rate, double wow, double flutter, juce::int64 seed, size_t numSamples)
{
    using colour_test::BilinearBiquad;
    constexpr double q = 0.70710678;
    auto wowShelf = BilinearBiquad::lowShelf (100.0, q, 1000.0, rate);
    auto flutterShelf = BilinearBiquad::lowShelf (100.0, q, 100.0, rate);
    BilinearBiquad wowLowPasses[] = { BilinearBiquad::lowPass (1.0, q, rate), BilinearBiquad::lowPass (1.0, q, rate) };
    BilinearBiquad flutterLowPasses[] = { BilinearBiquad::lowPass (10.0, q, rate), BilinearBiquad::lowPass (10.0, q, rate) };

    const auto triangle = [rate] (double hz, size_t i)
    {
        const auto cycles = std::fmod (hz * (double) i / rate, 1.0);
        return cycles < 0.5 ? 2.0 * cycles : 2.0 - 2.0 * cycles;
    };
    const auto softMagnitude = [] (double x) { return std::sqrt (x * x + 0.1) - std::sqrt (0.1); };

    juce::Random random (seed);
    std::vector<double> delays (numSamples);

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto wowDraw = 2.0 * random.nextFloat() - 1.0;
        const auto flutterDraw = 2.0 * random.nextFloat() - 1.0;
        const auto wowNoise = softMagnitude (wowLowPasses[1].process (wowLowPasses[0].process (wowShelf.process (wowDraw))));
        const auto flutterNoise = softMagnitude (flutterLowPasses[1].process (flutterLowPasses[0].process (flutterShelf.process (flutterDraw))));

        delays[i] = wow * (0.65 * 4.0 * triangle (1.0, i) + 0.35 * wowNoise)
                  + flutter * (0.35 * flutterNoise + 0.65 * triangle (10.0, i));
    }

    return delays;
}

/** The pitch deviation in cents that a moving delay (ms per sample) gives, from the delay's
    slope over +-1 ms, from sample start on. */
std::vector<double> pitchCents (const std::vector<double>& delaysMs, double rate, size_t start)
{
    const auto half = (size_t) (rate * 0.001);
    std::vector<double> cents;

    for (size_t i = start + half; i + half < delaysMs.size(); ++i)
    {
        const auto slope = (delaysMs[i + half] - delaysMs[i - half]) * 0.001 * rate / (double) (2 * half);
        cents.push_back (1200.0 * std::log2 (1.0 - slope));
    }

    return cents;
}

struct DeviationFigures { double rms, percentile95; };

DeviationFigures figuresOf (std::vector<double> cents)
{
    double sum = 0.0;
    for (auto& c : cents)
    {
        sum += c * c;
        c = std::abs (c);
    }

    std::sort (cents.begin(), cents.end());
    return { std::sqrt (sum / (double) cents.size()), cents[(size_t) (0.95 * (double) (cents.size() - 1))] };
}
}

TEST (WowFlutter, pitchDeviationHasTheSizeOfAnIndependentModelOfTheStage)
{
    struct Case { double rate; float wow, flutter; juce::int64 seed; };
    const Case cases[] = {
        { 48000.0, 0.4f, 0.0f, 11 },    // full wow alone
        { 48000.0, 0.0f, 0.3f, 12 },    // full flutter alone
        { 48000.0, 0.2f, 0.15f, 13 },   // the defaults (50 % each)
        { 96000.0, 0.4f, 0.3f, 14 },
        { 44100.0, 0.1f, 0.3f, 15 },
    };
    constexpr double seconds = 3.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, wow " << c.wow << ", flutter " << c.flutter);
        const auto start = (size_t) (0.05 * c.rate);   // once the ring holds the samples being read
        const auto stage = figuresOf (pitchCents (delaysOfRamp (c.rate, c.wow, c.flutter, c.seed, seconds), c.rate, start));
        const auto model = figuresOf (pitchCents (modelDelays (c.rate, c.wow, c.flutter, c.seed, (size_t) (c.rate * seconds)), c.rate, start));

        EXPECT_GT (model.rms, 0.5);
        // The same noise through filters of another form and precision: within 2 %.
        EXPECT_NEAR (stage.rms, model.rms, 0.02 * model.rms);
        EXPECT_NEAR (stage.percentile95, model.percentile95, 0.02 * model.percentile95);
    }
}

//==============================================================================
TEST (ModulationNoise, signalRidesOnNoiseWithAMeanLiftOfHalfTheGain)
{
    const double rate = 48000.0;
    const int length = 48000;

    auto render = [&] (float level)
    {
        ModulationNoise stage;
        stage.setRandomSeed (11);
        stage.setLevel (0.1f); // -20 dB
        stage.prepare (rate, 128);

        std::vector<float> x ((size_t) length, level);
        for (int start = 0; start < length; start += 128)
        {
            float* channels[] = { x.data() + start };
            stage.process (juce::dsp::AudioBlock<float> (channels, 1, 128));
        }
        return x;
    };

    const auto loud = render (1.0f);
    const auto quiet = render (0.25f);
    const auto silent = render (0.0f);

    double mean = 0.0;
    for (auto v : loud)
        mean += v;
    mean /= length;
    EXPECT_NEAR (mean, 1.05, 0.005);

    // The noise is a product with the signal: it scales with the level and vanishes in silence.
    for (size_t i = 0; i < loud.size(); ++i)
    {
        ASSERT_NEAR (quiet[i], 0.25f * loud[i], 1.0e-6f) << i;
        ASSERT_EQ (silent[i], 0.0f) << i;
    }
}

//==============================================================================
TEST (ScrapeFlutter, isAShallow900HzModulationBetween0995And09986)
{
    const double rate = 48000.0;
    ScrapeFlutter stage;
    stage.prepare (rate, 256);
    stage.setDepth (0.005f);

    std::vector<float> x ((size_t) rate, 1.0f);
    for (size_t start = 0; start < x.size(); start += 256)
    {
        float* channels[] = { x.data() + start };
        stage.process (juce::dsp::AudioBlock<float> (channels, 1, std::min ((size_t) 256, x.size() - start)));
    }

    // After the 0.1 s depth ramp: between 0.995 (softClip 0) and 1 - d + d x softClip (2).
    const auto settled = (size_t) (0.1 * rate);
    float lowest = 2.0f, highest = 0.0f;
    int peaks = 0;
    for (size_t i = settled; i < x.size() - 1; ++i)
    {
        lowest = std::min (lowest, x[i]);
        highest = std::max (highest, x[i]);
        if (x[i] > x[i - 1] && x[i] >= x[i + 1])
            ++peaks;
    }

    EXPECT_NEAR (lowest, 0.995f, 1.0e-5f);
    EXPECT_NEAR (highest, 0.995f + 0.005f * 32.0f / 44.0f, 1.0e-5f);
    EXPECT_NEAR (peaks, 900 * 0.9, 2.0);
}

TEST (ScrapeFlutter, blockSizeChangesNothing)
{
    // The phase advances sample by sample whatever the blocks; the first 3000 samples run
    // without depth, where process returns at once and must not move the phase on either.
    const auto render = [] (int blockSize)
    {
        ScrapeFlutter stage;
        stage.prepare (48000.0, 128);

        const int length = 9000;
        auto buffer = noiseBuffer (2, length, 4);

        for (int start = 0; start < length;)
        {
            if (start == 3000)
                stage.setDepth (0.005f);

            // blocks end at 3000, where the depth is set
            const auto end = std::min (start < 3000 ? 3000 : length, start + blockSize);
            stage.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) (end - start)));
            start = end;
        }

        return buffer;
    };

    const auto expected = render (128);

    for (const auto blockSize : { 37, 1 })
    {
        SCOPED_TRACE (blockSize);
        const auto actual = render (blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << c << " " << i;
    }
}

//==============================================================================
TEST (TapeCharacter, atRestTheChainDelaysByOneSampleOnEveryChannel)
{
    TapeCharacter character;
    character.setRandomSeeds (5);
    character.setColouring (false);
    character.saturation.highQuality = false;
    character.prepare (44100.0, 128);
    character.scrape.setDepth (0.0f);

    auto buffer = noiseBuffer (2, 1024, 8);
    juce::AudioBuffer<float> input (buffer);

    for (int start = 0; start < 1024; start += 128)
        character.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, 128), true);

    for (int c = 0; c < 2; ++c)
        for (int i = 1; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i - 1));
}

TEST (TapeCharacter, scrapeFlutterDepthRisesOnlyAfterTheFirstPreparation)
{
    TapeCharacter character;
    character.setColouring (false);
    character.saturation.highQuality = false;

    // The lowest gain a constant 1 meets over a few blocks (the first sample after a
    // preparation is the wow-and-flutter ring's empty previous sample, so it is skipped).
    auto lowestGain = [&character] (int blocks)
    {
        juce::AudioBuffer<float> buffer (1, 128);
        float lowest = 2.0f;
        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < 128; ++i)
                buffer.setSample (0, i, 1.0f);
            character.process (juce::dsp::AudioBlock<float> (buffer), true);
            for (int i = block == 0 ? 1 : 0; i < 128; ++i)
                lowest = std::min (lowest, buffer.getSample (0, i));
        }
        return lowest;
    };

    // After the first preparation the depth starts from 0 and needs 0.1 s to reach 0.005.
    character.prepare (48000.0, 128);
    EXPECT_GT (lowestGain (1), 0.9998f);
    lowestGain (100);

    // A later preparation keeps the depth: the dips reach 0.995 at once.
    character.prepare (48000.0, 128);
    EXPECT_NEAR (lowestGain (2), 0.995f, 1.0e-4f);
}

TEST (TapeCharacter, modulationStagesGiveExactlyWhatTheStagesGiveOneAfterAnother)
{
    // The chain filters the modulation noise together with the wow and flutter noise, either in
    // its own process call or stepped ahead of it by the caller; the result must be that of
    // the two stages run on their own, to the bit.
    struct Case { int channels; int blockSize; };
    for (auto [channels, blockSize] : { Case { 1, 128 }, Case { 2, 128 }, Case { 2, 37 }, Case { 1, 100 },
                                        Case { 2, 1 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels, blocks of " << blockSize);

        TapeCharacter character, shapedAhead;
        for (auto* c : { &character, &shapedAhead })
        {
            c->setRandomSeeds (21);
            c->setColouring (false);
            c->saturation.highQuality = false;
            c->prepare (48000.0, 128);
            c->scrape.setDepth (0.0f);
        }

        WowFlutterModulator wowFlutter;
        wowFlutter.setRandomSeed (21);
        wowFlutter.prepare (48000.0, 128);
        ModulationNoise noise;
        noise.setRandomSeed (22);
        noise.prepare (48000.0, 128);

        for (auto* w : { &character.wowFlutter, &shapedAhead.wowFlutter, &wowFlutter })
        {
            w->setWow (0.4f);
            w->setFlutter (0.3f);
        }
        character.modulationNoise.setLevel (0.3f);
        shapedAhead.modulationNoise.setLevel (0.3f);
        noise.setLevel (0.3f);

        const int length = 6000;
        auto chain = noiseBuffer (channels, length, 9);
        juce::AudioBuffer<float> stages (chain), ahead (chain);

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = (size_t) std::min (blockSize, length - start);
            character.process (juce::dsp::AudioBlock<float> (chain).getSubBlock ((size_t) start, n), true);

            auto shaper = shapedAhead.shapeNoiseAhead ((size_t) channels, n);
            for (size_t k = 0; k < n; ++k)
                shaper.step (k);
            shaper.finish();
            shapedAhead.process (juce::dsp::AudioBlock<float> (ahead).getSubBlock ((size_t) start, n), true);

            const auto block = juce::dsp::AudioBlock<float> (stages).getSubBlock ((size_t) start, n);
            wowFlutter.process (block);
            noise.process (block);
        }

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (chain.getSample (c, i), stages.getSample (c, i)) << c << " " << i;
                ASSERT_EQ (ahead.getSample (c, i), stages.getSample (c, i)) << c << " " << i;
            }
        }
    }
}

TEST (TapeCharacter, processingAllocatesNothing)
{
    TapeCharacter character;
    character.prepare (48000.0, 128);
    character.wowFlutter.setWow (0.4f);
    character.wowFlutter.setFlutter (0.3f);
    character.modulationNoise.setLevel (0.5f);

    juce::AudioBuffer<float> buffer (2, 128);
    AllocationCounter counter;
    for (int block = 0; block < 100; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                buffer.setSample (c, i, std::sin ((float) (block * 128 + i) * 0.05f));
        character.process (juce::dsp::AudioBlock<float> (buffer), true);
    }
    EXPECT_EQ (counter.getAllocations(), 0u);
}
} // namespace

} // namespace tape_character_tests
