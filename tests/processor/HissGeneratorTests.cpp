#include "ColourTestTools.h"

#include "processor/HissGenerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace hiss_generator_tests
{

using namespace colour_test;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr size_t fadeLength = 4800;   // 0.1 s
    constexpr double rampTolerance = 3.0e-4;   // rounding of a single-precision ramp of 4800 steps

    std::unique_ptr<HissGenerator> makeHiss (float gain, bool autoMute, bool stereo, juce::int64 seed = 1)
    {
        auto hiss = std::make_unique<HissGenerator>();
        hiss->prepare (sampleRate, 512);
        hiss->reset();
        hiss->setHiss (gain, autoMute, stereo);
        hiss->setRandomSeed (seed);
        return hiss;
    }

    Signal run (HissGenerator& hiss, size_t numSamples, bool signalPresent, size_t numChannels = 2)
    {
        Signal signal (numChannels, numSamples);
        signal.process ([&] (const auto& block) { hiss.process (block, signalPresent); });
        return signal;
    }

    /** RMS of uniform noise in [-1, 1) through the tilt filter (lows +20 dB, highs -20 dB
        around 700 Hz), from its analytic response averaged over all frequencies. */
    double filteredNoiseRms()
    {
        constexpr int points = 200000;
        double sum = 0.0;

        for (int i = 0; i < points; ++i)
        {
            const auto f = (i + 0.5) / points * sampleRate / 2.0;
            sum += std::norm (tilt (warped (f, 700.0, sampleRate), 0.3, std::sqrt (0.1)));
        }

        return std::sqrt (sum / points / 3.0);
    }
}

TEST (HissGenerator, LevelFollowsItsGain)
{
    const auto unitRms = filteredNoiseRms();

    for (const double dB : { -60.0, -30.0, 0.0 })
    {
        SCOPED_TRACE (testing::Message() << dB << " dB");
        const auto gain = static_cast<float> (std::pow (10.0, dB / 20.0));
        auto hiss = makeHiss (gain, false, true);
        const auto signal = run (*hiss, 4 * 48000, true);

        for (const auto& channel : signal.channels)
            EXPECT_NEAR (rms (channel, 4800), gain * unitRms, 0.05 * gain * unitRms);
    }
}

TEST (HissGenerator, AddsNothingAtGainZero)
{
    auto hiss = makeHiss (0.0f, false, true);
    Signal signal (2, 2000);
    signal.channels[0] = sine (440.0, 0.5, sampleRate, 2000);
    signal.channels[1] = sine (660.0, 0.5, sampleRate, 2000);
    const auto input = signal.channels;
    signal.process ([&] (const auto& block) { hiss->process (block, true); });
    EXPECT_EQ (signal.channels, input);
}

TEST (HissGenerator, StereoChannelsAreUncorrelatedAndMonoChannelsIdentical)
{
    const auto correlation = [] (const Signal& s)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;

        for (size_t i = 0; i < s.size(); ++i)
        {
            ab += (double) s.channels[0][i] * s.channels[1][i];
            aa += (double) s.channels[0][i] * s.channels[0][i];
            bb += (double) s.channels[1][i] * s.channels[1][i];
        }

        return ab / std::sqrt (aa * bb);
    };

    auto stereo = makeHiss (0.1f, false, true);
    EXPECT_LT (std::abs (correlation (run (*stereo, 4 * 48000, true))), 0.05);

    auto mono = makeHiss (0.1f, false, false);
    const auto signal = run (*mono, 48000, true);
    EXPECT_GT (rms (signal.channels[0]), 0.0);
    EXPECT_EQ (signal.channels[0], signal.channels[1]);
}

TEST (HissGenerator, AutoMuteStartsClosedThenFadesInAndOutLinearlyOverATenthOfASecond)
{
    // A fresh generator is muted: without input it adds nothing from its first sample on.
    auto muting = makeHiss (0.5f, true, true, 7);
    const auto atStart = run (*muting, 9600, false);
    EXPECT_EQ (rms (atStart.channels[0]), 0.0);
    EXPECT_EQ (rms (atStart.channels[1]), 0.0);

    // The reference for the fades never mutes: once open, its filters are cleared and its noise
    // restarted, so that it adds what the muted generator (which drew nothing) will add.
    auto reference = makeHiss (0.5f, false, true, 1);
    run (*reference, fadeLength, true);
    reference->reset();
    reference->setRandomSeed (7);

    const auto fadingIn = run (*muting, 2 * fadeLength, true);
    const auto full = run (*reference, 2 * fadeLength, true);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 2 * fadeLength; ++i)
            ASSERT_NEAR (fadingIn.channels[c][i], full.channels[c][i] * std::min (1.0, (double) (i + 1) / fadeLength),
                         rampTolerance * std::abs (full.channels[c][i]) + 1.0e-7)
                << "channel " << c << ", sample " << i;

    const auto fadingOut = run (*muting, fadeLength, false);
    const auto fullAgain = run (*reference, fadeLength, false);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < fadeLength; ++i)
            ASSERT_NEAR (fadingOut.channels[c][i], fullAgain.channels[c][i] * (1.0 - (double) (i + 1) / fadeLength),
                         rampTolerance * std::abs (fullAgain.channels[c][i]) + 1.0e-7)
                << "channel " << c << ", sample " << i;

    // Silent again while the input stays silent.
    const auto muted = run (*muting, 9600, false);
    EXPECT_EQ (rms (muted.channels[0]), 0.0);
    EXPECT_EQ (rms (muted.channels[1]), 0.0);
}

TEST (HissGenerator, AutoMuteOffKeepsHissingWithoutInput)
{
    auto hiss = makeHiss (0.1f, false, true);
    const auto signal = run (*hiss, 48000, false);
    EXPECT_GT (rms (signal.channels[0], 24000), 0.01 * filteredNoiseRms());
}

TEST (HissGenerator, MonoBlockGetsTheFirstNoise)
{
    auto stereo = makeHiss (0.1f, false, true, 3);
    auto mono = makeHiss (0.1f, false, true, 3);
    EXPECT_EQ (run (*mono, 4800, true, 1).channels[0], run (*stereo, 4800, true, 2).channels[0]);
}

TEST (HissGenerator, APreparationOrAResetStartsTheNoiseFiltersFromSilence)
{
    // Two generators with different pasts, then the same seed: after a preparation or a reset
    // their filters start from silence, so they add the same hiss to the bit.
    for (const auto restart : { "prepare", "reset" })
    {
        SCOPED_TRACE (restart);
        auto a = makeHiss (0.25f, false, true, 3);
        auto b = makeHiss (0.25f, false, true, 5);
        std::vector<Signal> outputs;

        for (auto* hiss : { a.get(), b.get() })
        {
            run (*hiss, 6000, true);

            if (std::string (restart) == "prepare")
                hiss->prepare (sampleRate, 512);
            else
                hiss->reset();

            hiss->setRandomSeed (9);
            outputs.push_back (run (*hiss, 9000, true));
        }

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < 9000; ++i)
                ASSERT_EQ (outputs[0].channels[c][i], outputs[1].channels[c][i]) << c << ", " << i;
    }
}

TEST (HissGenerator, AddsTheSampleBySampleNoiseWithinRoundingThroughFadesStereoAndMono)
{
    // The stage written out per sample: two draws (first, second), each through its own tilt
    // filter and the level, times the auto-mute gain, added to the channels. Uneven blocks,
    // a fade out and back in, a switch to mono noise and a mono block.
    auto hiss = makeHiss (0.25f, true, true, 7);
    juce::Random random (7);
    juce::tesk::SaturatingMultiModeFilter filters[2];
    juce::SmoothedValue<float> fade (0.0f);   // muted until the first signal
    fade.reset (sampleRate, 0.1);

    for (auto& f : filters)
    {
        f.setType (juce::tesk::SaturatingMultiModeFilter::tilt);
        f.setFrequency (700.0f);
        f.setGain (0.1f);
        f.setQ (0.3f);
        f.prepare (sampleRate, 1);
    }

    const struct { size_t length; bool signalPresent; bool stereo; size_t numChannels; } steps[] = {
        { 1000, true, true, 2 }, { 3000, false, true, 2 }, { 77, true, true, 2 }, { 5000, true, false, 2 },
        { 300, true, true, 1 }, { 129, true, true, 2 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.length << " samples, signal " << step.signalPresent
                                         << ", stereo " << step.stereo << ", " << step.numChannels << " channels");
        hiss->setHiss (0.25f, true, step.stereo);
        Signal actual (step.numChannels, step.length);
        actual.process ([&] (const auto& block) { hiss->process (block, step.signalPresent); }, 100);

        Signal expected (step.numChannels, step.length);

        for (size_t start = 0; start < step.length; start += 100)
        {
            fade.setTargetValue (step.signalPresent ? 1.0f : 0.0f);

            if (! step.signalPresent && ! fade.isSmoothing())
                continue;

            for (size_t i = start; i < std::min (start + 100, step.length); ++i)
            {
                const auto m = fade.getNextValue();
                const auto n0 = filters[0].processSample (2.0f * random.nextFloat() - 1.0f) * 0.25f;
                const auto n1 = filters[1].processSample (2.0f * random.nextFloat() - 1.0f) * 0.25f;
                expected.channels[0][i] += n0 * m;

                if (step.numChannels > 1)
                    expected.channels[1][i] += (step.stereo ? n1 : n0) * m;
            }
        }

        // Runs of four samples go through a block form of the filters, which differs from the
        // per-sample steps by rounding only.
        double worst = 0.0;

        for (size_t j = 0; j < step.numChannels; ++j)
            for (size_t i = 0; i < step.length; ++i)
                worst = std::max (worst, (double) std::abs (actual.channels[j][i] - expected.channels[j][i]));

        EXPECT_LT (worst, 1.0e-6);
    }
}

} // namespace hiss_generator_tests
