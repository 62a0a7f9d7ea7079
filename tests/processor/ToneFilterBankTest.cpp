#include "FilterStateChecks.h"
#include "processor/EngineTestSignals.h"
#include "processor/ToneFilterBank.h"
#include "dsp/FloatQuad.h"

#include <gtest/gtest.h>

#include <functional>

namespace tone_filter_bank_test
{

namespace
{
    constexpr double sampleRate = 48000.0;

    struct ToneSetting
    {
        float bassDb, trebleDb, highPassHz, lowPassHz;
    };

    void apply (ToneFilterBank& tone, const ToneSetting& s)
    {
        tone.setBass (s.bassDb);
        tone.setTreble (s.trebleDb);
        tone.setHighPass (s.highPassHz);
        tone.setLowPass (s.lowPassHz);
    }

    /** Runs a stereo signal (the same on both channels) through the bank in blocks. */
    std::vector<float> run (ToneFilterBank& tone, const std::vector<float>& in, std::vector<float>* right = nullptr)
    {
        constexpr int block = 500;
        std::vector<float> left (in.size());
        if (right != nullptr)
            right->resize (in.size());

        juce::AudioBuffer<float> buffer (2, block);
        for (size_t done = 0; done < in.size(); done += block)
        {
            const int n = (int) std::min<size_t> (block, in.size() - done);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                std::copy (in.begin() + (long) done, in.begin() + (long) done + n, buffer.getWritePointer (c));
            tone.process (buffer, 2, 2);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, left.begin() + (long) done);
            if (right != nullptr)
                std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, right->begin() + (long) done);
        }
        return left;
    }

    double expectedGain (const ToneSetting& s, double f)
    {
        using namespace EngineTestSignals;
        return lowShelf (f, 400.0, s.bassDb, sampleRate) * highShelf (f, 1500.0, s.trebleDb, sampleRate)
             * butterworthHighPass (f, s.highPassHz, sampleRate) * butterworthLowPass (f, s.lowPassHz, sampleRate);
    }

    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    class ToneResponse : public ::testing::TestWithParam<ToneSetting> {};
}

TEST_P (ToneResponse, MatchesTheShelvesAndButterworthFiltersAtEveryFrequency)
{
    const auto setting = GetParam();

    for (double f : { 30.0, 100.0, 250.0, 400.0, 1000.0, 1500.0, 4000.0, 12000.0 })
    {
        ToneFilterBank tone;
        tone.prepare (sampleRate);
        apply (tone, setting);
        run (tone, std::vector<float> (9600, 0.0f)); // the settings reach the filters over 0.05 s

        const auto input = EngineTestSignals::sine (24000, f, sampleRate, 0.5f);
        std::vector<float> right;
        const auto left = run (tone, input, &right);

        const int cycles = std::max (1, (int) std::floor (0.25 * f));
        const int length = (int) std::lround (cycles * sampleRate / f);
        const int start = (int) input.size() - length;
        const double expectedDb = toDb (expectedGain (setting, f));

        EXPECT_NEAR (toDb (EngineTestSignals::toneAmplitude (left, start, length, f, sampleRate) / 0.5), expectedDb, 0.05) << f << " Hz";
        EXPECT_NEAR (toDb (EngineTestSignals::toneAmplitude (right, start, length, f, sampleRate) / 0.5), expectedDb, 0.05) << f << " Hz, right";
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, ToneResponse,
                          ::testing::Values (ToneSetting { 0.0f, 0.0f, 20.0f, 20000.0f },
                                             ToneSetting { 12.0f, 0.0f, 20.0f, 20000.0f },
                                             ToneSetting { -12.0f, 6.0f, 20.0f, 20000.0f },
                                             ToneSetting { 3.0f, -12.0f, 20.0f, 20000.0f },
                                             ToneSetting { 0.0f, 0.0f, 300.0f, 3000.0f },
                                             ToneSetting { 6.0f, 6.0f, 60.0f, 8000.0f }));

namespace
{
    struct RampCase
    {
        const char* name;
        ToneSetting from, to;
        double probeHz;
        double arrivalMs;
    };

    class ToneRamp : public ::testing::TestWithParam<RampCase> {};
}

// The setting itself moves over 50 ms. A cut filter follows it at once; a shelf's mix weights
// glide over another 50 ms after each change of its gain, so a shelf arrives after 100 ms.
TEST_P (ToneRamp, ANewSettingArrivesGraduallyOverItsRamp)
{
    const auto param = GetParam();
    ToneFilterBank tone;
    tone.prepare (sampleRate);
    apply (tone, param.from);

    const auto input = EngineTestSignals::sine (48000, param.probeHz, sampleRate, 0.5f);
    auto settle = std::vector<float> (input.begin(), input.begin() + 24000);
    run (tone, settle);

    // Continue the same sine after the change, measuring whole cycles of 5 ms windows.
    apply (tone, param.to);
    const std::vector<float> rest (input.begin() + 24000, input.end());
    const auto out = run (tone, rest);

    auto gainDbAt = [&] (double fromMs)
    {
        const int period = (int) std::lround (sampleRate / param.probeHz);
        const int length = std::max (1, (int) std::lround (0.005 * param.probeHz)) * period;
        const int start = (int) std::lround (fromMs * 0.001 * sampleRate);
        std::vector<float> shifted (out.begin() + start, out.begin() + start + length);
        return toDb (EngineTestSignals::toneAmplitude (shifted, 0, length, param.probeHz, sampleRate) / 0.5);
    };

    const double startDb = toDb (expectedGain (param.from, param.probeHz));
    const double endDb = toDb (expectedGain (param.to, param.probeHz));
    ASSERT_GT (std::abs (endDb - startDb), 6.0);

    EXPECT_NEAR (gainDbAt (0.0), startDb, 0.25 * std::abs (endDb - startDb)) << "no jump at once";
    EXPECT_GT (std::abs (gainDbAt (35.0) - endDb), 0.5) << "still moving after 35 ms";
    EXPECT_NEAR (gainDbAt (param.arrivalMs), endDb, 0.1) << "arrived";
}

INSTANTIATE_TEST_SUITE_P (Settings, ToneRamp,
                          ::testing::Values (RampCase { "bass", { 0, 0, 20, 20000 }, { 12, 0, 20, 20000 }, 200.0, 100.0 },
                                             RampCase { "treble", { 0, 0, 20, 20000 }, { 0, -12, 20, 20000 }, 8000.0, 100.0 },
                                             RampCase { "highPass", { 0, 0, 20, 20000 }, { 0, 0, 2000, 20000 }, 200.0, 55.0 },
                                             RampCase { "lowPass", { 0, 0, 20, 20000 }, { 0, 0, 20, 500 }, 2000.0, 55.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ToneFilterBank, MonoFiltersChannelZeroOnlyWhateverTheBufferCarries)
{
    ToneFilterBank tone;
    tone.prepare (sampleRate);
    apply (tone, { 12.0f, 0.0f, 20.0f, 20000.0f });

    juce::AudioBuffer<float> buffer (2, 4800);
    for (int pass = 0; pass < 2; ++pass) // ramping (per sample), then at rest (block-wise)
    {
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (0, s, (float) std::sin (0.01 * s)), buffer.setSample (1, s, 0.5f);

        tone.process (buffer, 1, 1);

        for (int s = 0; s < buffer.getNumSamples(); ++s)
            ASSERT_EQ (buffer.getSample (1, s), 0.5f) << "pass " << pass;
    }
}

namespace
{
    /** How far the block form of the filters may lie from their sample-by-sample recursion:
        rounding, far below what a misplaced or missing sample would change. */
    constexpr float toneRounding = 2.0e-6f;

    /** One channel's chain built from the filters themselves, set directly to a setting. */
    struct ReferenceChain
    {
        juce::tesk::SaturatingMultiModeFilter lowShelf, highShelf;
        juce::tesk::MultiModeStateVariableFilter highPass, lowPass;

        explicit ReferenceChain (const ToneSetting& s)
        {
            using juce::tesk::MultiModeStateVariableFilter;
            using juce::tesk::SaturatingMultiModeFilter;

            for (auto* shelf : { &lowShelf, &highShelf })
                shelf->prepare (sampleRate, 1);
            lowShelf.setType (SaturatingMultiModeFilter::lowShelf);
            lowShelf.setFrequency (ToneFilterBank::bassFrequency);
            lowShelf.setGain (juce::Decibels::decibelsToGain (s.bassDb, -100.0f));
            highShelf.setType (SaturatingMultiModeFilter::highShelf);
            highShelf.setFrequency (ToneFilterBank::trebleFrequency);
            highShelf.setGain (juce::Decibels::decibelsToGain (s.trebleDb, -100.0f));
            lowShelf.reset();
            highShelf.reset();

            highPass.prepare (sampleRate, 1);
            highPass.setMode (MultiModeStateVariableFilter::highPass);
            highPass.setCutoffFrequency (s.highPassHz);
            lowPass.prepare (sampleRate, 1);
            lowPass.setMode (MultiModeStateVariableFilter::lowPass);
            lowPass.setCutoffFrequency (s.lowPassHz);
        }

        float process (float x)
        {
            return lowPass.processSample (highPass.processSample (highShelf.processSample (lowShelf.processSample (x))));
        }
    };
}

// At rest the four filters of a chain, and in stereo both chains, run together in one pass
// over the block; every filter must still see exactly its own samples, including blocks
// shorter than the chain is deep and long silences where the states decay towards zero.
TEST (ToneFilterBank, AtRestEachChannelGetsExactlyWhatItsOwnChainOfFiltersGives)
{
    // Flat shelves (0 dB, passing their input as it is), both shelving, and one flat only.
    const ToneSetting settings[] = { { 0.0f, 0.0f, 20.0f, 20000.0f }, { 9.0f, -7.0f, 150.0f, 5000.0f },
                                     { -12.0f, 12.0f, 2000.0f, 2500.0f }, { 0.0f, 6.0f, 40.0f, 12000.0f } };

    for (const bool mono : { false, true })
    for (const auto& setting : settings)
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        ToneFilterBank tone;
        tone.prepare (sampleRate);
        apply (tone, setting);
        run (tone, std::vector<float> (9600, 0.0f)); // ramps and shelf weights come to rest on silence

        ReferenceChain left (setting), right (setting);
        juce::Random random (7);
        int sample = 0;

        for (int round = 0; round < 12; ++round)
        for (int blockSize : { 1, 2, 3, 4, 5, 64, 500, 1, 3, 2, 17 })
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            std::vector<float> expectedLeft, expectedRight;

            for (int s = 0; s < blockSize; ++s, ++sample)
            {
                // Short bursts with long silences between them let the states decay.
                const bool loud = sample % 3000 < 300;
                const float l = loud ? 2.0f * random.nextFloat() - 1.0f : 0.0f;
                const float r = loud ? 0.5f * std::sin (0.03f * (float) sample) : 0.0f;
                buffer.setSample (0, s, l);
                buffer.setSample (1, s, r);
                expectedLeft.push_back (left.process (l));
                expectedRight.push_back (right.process (r));
            }


            const juce::AudioBuffer<float> input (buffer);
            tone.process (buffer, mono ? 1 : 2, mono ? 1 : 2);

            // Runs of four samples step four at a time in each filter's block form, which
            // differs from the sample-by-sample recursion by rounding only.
            for (int s = 0; s < blockSize; ++s)
            {
                ASSERT_NEAR (buffer.getSample (0, s), expectedLeft[(size_t) s], toneRounding) << "block of " << blockSize << ", sample " << s;

                if (mono)
                    ASSERT_EQ (buffer.getSample (1, s), input.getSample (1, s)) << "block of " << blockSize << ", sample " << s;
                else
                    ASSERT_NEAR (buffer.getSample (1, s), expectedRight[(size_t) s], toneRounding) << "block of " << blockSize << ", sample " << s;
            }
        }
    }
}

namespace
{
    /** The ways the bank runs its filters: both chains at rest, one chain at rest, sample by
        sample while a setting moves (a change made just before the checked blocks), and both
        chains at rest with flat shelves, which only step their states. */
    struct TonePath
    {
        const char* name;
        int numChannels;
        bool moving;
        bool flatShelves = false;
    };

    const TonePath tonePaths[] = { { "stereo at rest", 2, false }, { "mono at rest", 1, false }, { "stereo moving", 2, true },
                                   { "stereo at rest, flat shelves", 2, false, true } };

    auto makeTone (const TonePath& path)
    {
        return [path]
        {
            auto tone = std::make_unique<ToneFilterBank>();
            tone->prepare (sampleRate);
            apply (*tone, { path.flatShelves ? 0.0f : 6.0f, path.flatShelves ? 0.0f : -4.0f, 80.0f, 9000.0f });
            run (*tone, std::vector<float> (4800, 0.0f)); // every setting comes to rest on silence

            if (path.moving)
                apply (*tone, { -3.0f, 5.0f, 120.0f, 7000.0f });

            return tone;
        };
    }

    auto processTone (const TonePath& path)
    {
        return [path] (ToneFilterBank& tone, juce::AudioBuffer<float>& buffer)
        {
            tone.process (buffer, path.numChannels, path.numChannels);
        };
    }
}

// Every path of the bank (the pipelines, the four-sample forms and the sample-by-sample steps)
// restarts a filter whose state went non-finite and keeps small states as they are, as the
// filters' own forms do; block sizes take the pipelines alone, the four-sample forms alone and
// both.
TEST (ToneFilterBank, EveryPathRestartsANonFiniteStateAndKeepsSmallStates)
{
    for (const auto& path : tonePaths)
    {
        SCOPED_TRACE (path.name);

        for (const int blockSize : { 3, 64, 67 })
        {
            FilterStateChecks::expectABadSampleLeavesNoTrace (makeTone (path), processTone (path), blockSize);
            FilterStateChecks::expectAQuietSignalToPassAsLinearlyAsALoudOne (makeTone (path), processTone (path), blockSize);
        }
    }
}

} // namespace tone_filter_bank_test

namespace tone_filter_bank_test
{

namespace
{
    /** What follows the blocks at rest in the checks below: each path that reads the filters'
        states after blocks that ran in the four-sample forms. */
    struct FollowUp
    {
        const char* name;
        std::function<void (ToneFilterBank&)> change;
        int numChannels, blockSize;
    };

    /** Noise on both channels (different on each) through the bank in blocks of blockSize. */
    void runNoise (ToneFilterBank& tone, juce::Random& random, int numSamples, int blockSize, int numChannels,
                   std::vector<float>& out)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int done = 0; done < numSamples; done += blockSize)
        {
            for (int s = 0; s < blockSize; ++s)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);

            tone.process (buffer, numChannels, numChannels);

            for (int s = 0; s < blockSize; ++s)
                for (int c = 0; c < numChannels; ++c)
                    out.push_back (buffer.getSample (c, s));
        }
    }
}

// Blocks at rest whose lengths are whole runs of four keep the filters' states in the lanes
// from one block to the next. Whatever comes after them (a moving setting, a reset, mono,
// blocks that step sample by sample) must start from the states those blocks left, as it does
// after blocks of one sample, which step each filter on its own: the two differ by the
// four-sample forms' rounding only.
TEST (ToneFilterBank, WhatFollowsBlocksInTheFourSampleFormsStartsFromTheStatesTheyLeft)
{
    const FollowUp followUps[] = {
        { "a setting moves", [] (ToneFilterBank& t) { apply (t, { 4.0f, -6.0f, 200.0f, 6000.0f }); }, 2, 64 },
        { "a reset", [] (ToneFilterBank& t) { t.reset(); }, 2, 64 },
        { "mono", [] (ToneFilterBank&) {}, 1, 64 },
        { "blocks of three samples", [] (ToneFilterBank&) {}, 2, 3 },
    };

    for (const bool flatShelves : { true, false })
    for (const auto& followUp : followUps)
    {
        SCOPED_TRACE (std::string (followUp.name) + (flatShelves ? ", flat shelves" : ", shelving"));
        const ToneSetting setting { flatShelves ? 0.0f : 6.0f, flatShelves ? 0.0f : -3.0f, 30.0f, 12000.0f };

        std::vector<float> outputs[2];

        for (const int restBlockSize : { 64, 1 })
        {
            ToneFilterBank tone;
            tone.prepare (sampleRate);
            apply (tone, setting);
            run (tone, std::vector<float> (9600, 0.0f)); // every setting comes to rest on silence

            juce::Random random (3);
            auto& out = outputs[restBlockSize == 1 ? 1 : 0];
            runNoise (tone, random, 640, restBlockSize, 2, out);
            followUp.change (tone);
            runNoise (tone, random, 192, restBlockSize == 1 ? 1 : followUp.blockSize, followUp.numChannels, out);
        }

        ASSERT_EQ (outputs[0].size(), outputs[1].size());

        for (size_t i = 0; i < outputs[0].size(); ++i)
            ASSERT_NEAR (outputs[0][i], outputs[1][i], 1.0e-5f) << "value " << i;
    }
}

} // namespace tone_filter_bank_test
