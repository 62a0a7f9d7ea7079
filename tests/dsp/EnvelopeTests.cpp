/*
 * Checks three envelope classes against closed-form values and against each other.
 * BallisticsEnvelope and RmsEnvelope are tested for their one-step coefficients, for how close
 * they get to a step within their set times, for the limits their setters clamp times to, and for
 * snapToZero. The EnvelopeFollower tests share one table of configurations and settled outputs.
 * The settled-output test and the form-comparison tests both reuse that table, and the run form
 * must match the sample form bit for bit. Each object is usually prepared, then configured, then
 * fed; some setters are also called before prepare.
 */
#include "dsp/BallisticsEnvelope.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/RmsEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace envelope_tests
{

using juce::tesk::BallisticsEnvelope;
using juce::tesk::EnvelopeFollower;
using juce::tesk::RmsEnvelope;

namespace
{
    // Every time tested here is the span in which an envelope closes all but e^-2π of a step, so
    // the per-sample coefficient is exp (-2π · 1000 / (rate · ms)).
    constexpr double twoPi = 6.283185307179586;

    /** One step from 1 towards an input of 0 leaves the release coefficient. */
    float releaseCoefficientAfterOneStep (double sampleRate, float releaseMs)
    {
        BallisticsEnvelope env;
        env.prepare (sampleRate, 1);
        env.setReleaseTime (releaseMs);
        env.reset (1.0f);
        // Starting from a state of 1 with an input of 0, one step moves the state only by the
        // coefficient's share, so the coefficient is what comes out.
        return env.processSample (0, 0.0f);
    }

    /** Samples in the given time, floored. */
    int samplesIn (double sampleRate, double ms) { return static_cast<int> (std::floor (sampleRate * ms / 1000.0)); }
}

//==============================================================================
TEST (BallisticsEnvelope, ReleaseCoefficientsAtSampleAndFrameRates)
{
    struct Case { double rate; float ms; float expected; };

    // Each expected value is exp (-2π · 1000 / (rate · ms)). At 44100 Hz and 10 ms the exponent is
    // 2π / 441 ≈ 0.014248, giving 0.98585. At 60 Hz and 50 ms it is about 2.094, giving 0.12314,
    // so frame-rate envelopes take large steps.
    const Case cases[] = {
        { 44100.0, 10.0f, 0.98585f },
        { 44100.0, 50.0f, 0.99715f },
        { 60.0, 400.0f, 0.76967f },
        { 60.0, 50.0f, 0.12314f },
        { 48000.0, 5.0f, 0.98699f },   // 5 ms is below the shortest release and becomes 10 ms
    };

    // The rate and time streamed into the message identify the failing case, since all cases run
    // inside one test.
    for (const auto& c : cases)
        EXPECT_NEAR (releaseCoefficientAfterOneStep (c.rate, c.ms), c.expected, 1.0e-5f) << c.rate << " Hz, " << c.ms << " ms";
}

TEST (BallisticsEnvelope, AttackAndReleaseCloseAllButEToTheMinusTwoPiOfAStepInTheirTime)
{
    struct Case { double rate; float attackMs; float releaseMs; };

    const Case cases[] = {
        { 44100.0, 1.0f, 100.0f },
        { 48000.0, 10.0f, 50.0f },
        { 96000.0, 0.5f, 300.0f },
        { 8000.0, 20.0f, 1000.0f },
        { 30.0, 500.0f, 2000.0f },    // a display running at 30 frames per second
    };

    const auto remaining = std::exp (-twoPi); // about 0.00187

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, attack " << c.attackMs << " ms, release " << c.releaseMs << " ms");

        BallisticsEnvelope env;
        env.prepare (c.rate, 2);
        env.setAttackTime (c.attackMs);
        env.setReleaseTime (c.releaseMs);

        // samplesIn floors, so the measured point can fall up to one sample short of the set time.
        // At 30 Hz and 500 ms the count is exactly 15 samples.
        const auto attackSamples = samplesIn (c.rate, c.attackMs);
        const auto releaseSamples = samplesIn (c.rate, c.releaseMs);

        float level = 0.0f;

        for (int i = 0; i < attackSamples; ++i)
            level = env.processSample (1, 1.0f);

        // The time is rounded down to whole samples: the envelope is within one sample's step.
        const auto attackStep = 1.0 - std::exp (-twoPi * 1000.0 / (c.rate * c.attackMs));
        // The tolerance is eight of those single-sample steps applied to the residue, plus 1e-5.
        EXPECT_NEAR (1.0 - level, remaining, remaining * attackStep * 8.0 + 1.0e-5);

        // reset puts every channel's state at 1, so the release is timed from a full step, however
        // close the attack came.
        env.reset (1.0f);

        for (int i = 0; i < releaseSamples; ++i)
            level = env.processSample (1, 0.0f);

        const auto releaseStep = 1.0 - std::exp (-twoPi * 1000.0 / (c.rate * c.releaseMs));
        EXPECT_NEAR (level, remaining, remaining * releaseStep * 8.0 + 1.0e-5);
    }
}

TEST (BallisticsEnvelope, TimesAreLimitedToTheirRanges)
{
    struct Case { float attackMs; float releaseMs; float expectedAttack; float expectedRelease; };

    // Each case gives the requested times and then the expected ones. A 0 ms attack becomes 0.001
    // ms and a 5 ms release becomes 10 ms. 20000 and 900000 ms fall to 10000 and 500000 ms.
    // In-range values come back unchanged, compared exactly.
    for (const auto& c : { Case { 0.0f, 5.0f, 0.001f, 10.0f },
                           Case { 20000.0f, 900000.0f, 10000.0f, 500000.0f },
                           Case { 3.0f, 70.0f, 3.0f, 70.0f } })
    {
        BallisticsEnvelope env;
        env.prepare (44100.0, 1);
        env.setAttackTime (c.attackMs);
        env.setReleaseTime (c.releaseMs);

        EXPECT_EQ (env.getAttackTime(), c.expectedAttack);
        EXPECT_EQ (env.getReleaseTime(), c.expectedRelease);
    }

    // The shortest attack follows a step at once.
    BallisticsEnvelope instant;
    instant.prepare (44100.0, 1);
    instant.setAttackTime (0.0f);
    instant.setReleaseTime (10.0f);
    // At the 0.001 ms floor and 44100 Hz the exponent is about 142, so the coefficient vanishes in
    // single precision and the output is exactly 1.0.
    EXPECT_EQ (instant.processSample (0, 1.0f), 1.0f);
    // The release then behaves as at 10 ms, giving the same 0.98585 as the first coefficient test.
    EXPECT_NEAR (instant.processSample (0, 0.0f), 0.98585f, 1.0e-5f);
}

TEST (BallisticsEnvelope, DualReleaseSumsTwoPartsThatDecayAtTheirOwnPace)
{
    BallisticsEnvelope env;
    env.prepare (1000.0, 1);
    env.setAttackTime (1.0f);
    env.setReleaseTime (100.0f);
    // With dual release the expected decay below uses e^(-2π/5) for the second part, which is five
    // times the set release.
    env.setDualRelease (true);

    float level = 0.0f;

    for (int i = 0; i < 2000; ++i)
        level = env.processSample (0, 0.5f);

    // Two seconds of 0.5 settle at 1.0, so each of the two parts holds the input and the output is
    // their sum.
    EXPECT_NEAR (level, 1.0f, 1.0e-5f);

    // After 100 ms of silence the first part has all but gone; the second (500 ms) keeps
    // exp (-2 pi / 5) of its 0.5.
    for (int i = 0; i < 100; ++i)
        level = env.processSample (0, 0.0f);

    // Worked: 0.5 · 0.00187 + 0.5 · exp (-1.2566) ≈ 0.00093 + 0.14230 ≈ 0.1432. The looser 1e-3
    // tolerance covers the sum.
    EXPECT_NEAR (level, 0.5 * std::exp (-twoPi) + 0.5 * std::exp (-twoPi / 5.0), 1.0e-3);
}

TEST (BallisticsEnvelope, ChannelsAreIndependentAndSnapToZeroClearsOnlyTinyStates)
{
    BallisticsEnvelope env;
    env.prepare (44100.0, 2);
    env.setAttackTime (0.001f);
    env.processSample (0, 1.0f);
    // Channel 0 jumps to 1 with a 0.001 ms attack, while channel 1, with its own state, stays at
    // 0.
    EXPECT_EQ (env.processSample (1, 0.0f), 0.0f);

    env.reset (5.0e-9f);
    // 5e-9 is below the snap threshold, so the state becomes exactly 0 and a zero input keeps it
    // there.
    env.snapToZero();
    EXPECT_EQ (env.processSample (0, 0.0f), 0.0f);

    env.reset (2.0e-8f);
    env.snapToZero();
    // 2e-8 is kept: one release step leaves more than 1.9e-8. So the threshold lies between 5e-9
    // and 2e-8, and reset also reached channel 1.
    EXPECT_GT (env.processSample (1, 0.0f), 1.9e-8f);
}

//==============================================================================
TEST (RmsEnvelope, SettlesOnTheRootMeanSquareOfASine)
{
    // root chooses the output. When true the expected value is the RMS of a unit sine, √0.5 ≈
    // 0.7071; when false it is the mean square, 0.5.
    struct Case { double rate; double frequency; float attackMs; float releaseMs; bool root; double expected; };

    const Case cases[] = {
        { 48000.0, 1000.0, 40.0f, 40.0f, true, std::sqrt (0.5) },
        { 44100.0, 440.0, 40.0f, 40.0f, false, 0.5 },
        { 96000.0, 3000.0, 100.0f, 100.0f, true, std::sqrt (0.5) },
    };

    for (const auto& c : cases)
    {
        RmsEnvelope env;
        env.prepare (c.rate);
        env.setAttackTime (c.attackMs);
        env.setReleaseTime (c.releaseMs);
        env.setSquareRoot (c.root);

        double sum = 0.0;
        const auto total = static_cast<int> (c.rate); // one second
        // Only the last tenth of a second is averaged. The squared sine ripples at twice its
        // frequency and averaging over many periods cancels that ripple, while the first 0.9 s let
        // the 40 or 100 ms times settle.
        const auto averaged = static_cast<int> (c.rate / 10.0);

        for (int i = 0; i < total; ++i)
        {
            const auto x = static_cast<float> (std::sin (twoPi * c.frequency * i / c.rate));
            const auto y = env.processSample (1, x);

            if (i >= total - averaged)
                sum += y;
        }

        // The tolerance is 2 % of the expected level.
        EXPECT_NEAR (sum / averaged, c.expected, 0.02 * c.expected) << c.rate << " Hz, " << c.frequency << " Hz";
    }
}

TEST (RmsEnvelope, MeanSquareTimesAndLimits)
{
    struct Case { double rate; float attackMs; float releaseMs; };

    const auto remaining = std::exp (-twoPi);

    for (const auto& c : { Case { 44100.0, 40.0f, 40.0f }, Case { 48000.0, 5.0f, 200.0f }, Case { 60.0, 300.0f, 1000.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, attack " << c.attackMs << " ms, release " << c.releaseMs << " ms");

        RmsEnvelope env;
        env.prepare (c.rate);
        env.setSquareRoot (false);
        env.setAttackTime (c.attackMs);
        env.setReleaseTime (c.releaseMs);

        float ms = 0.0f;

        for (int i = 0; i < samplesIn (c.rate, c.attackMs); ++i)
            ms = env.processSample (0, -1.0f);   // negative samples count like positive ones

        const auto attackStep = 1.0 - std::exp (-twoPi * 1000.0 / (c.rate * c.attackMs));
        // The same e^-2π rule applies to the mean square. A sample of -1 squares to 1, so the
        // attack aims at 1.
        EXPECT_NEAR (1.0 - ms, remaining, remaining * attackStep * 8.0 + 1.0e-5);

        env.reset (1.0f);

        for (int i = 0; i < samplesIn (c.rate, c.releaseMs); ++i)
            ms = env.processSample (0, 0.0f);

        const auto releaseStep = 1.0 - std::exp (-twoPi * 1000.0 / (c.rate * c.releaseMs));
        EXPECT_NEAR (ms, remaining, remaining * releaseStep * 8.0 + 1.0e-5);
    }

    RmsEnvelope limited;
    limited.setAttackTime (0.001f);
    limited.setReleaseTime (100000.0f);
    // The attack is raised to its 0.01 ms floor and the release lowered to 50000 ms; below, 1 ms
    // is raised to 10 ms. These setters work before prepare has been called.
    EXPECT_EQ (limited.getAttackTime(), 0.01f);
    EXPECT_EQ (limited.getReleaseTime(), 50000.0f);
    limited.setReleaseTime (1.0f);
    EXPECT_EQ (limited.getReleaseTime(), 10.0f);

    limited.prepare (48000.0);
    limited.reset (5.0e-9f);
    limited.snapToZero();
    limited.setSquareRoot (false);
    // With the square root off the output is the state itself, so a snapped state reads exactly 0.
    EXPECT_EQ (limited.processSample (1, 0.0f), 0.0f);
}

//==============================================================================
namespace
{
    // One follower configuration: a label, setter calls made after prepare, a constant input, and
    // the output it settles to after one second at 48 kHz.
    struct FollowerSettings
    {
        const char* name;
        // configure runs after prepare and, in the run-form test, again after a second prepare at
        // another rate.
        std::function<void (EnvelopeFollower&)> configure;
        float input;
        float expected;
    };

    const std::vector<FollowerSettings>& followerCases()
    {
        // The defaults map -100 to 0 dB linearly onto 0 to 1: 0.01 (-40 dB) gives 0.6, 0.1 (-20
        // dB) gives 0.8, and 3.0 is clamped to 1. Inversion gives 1 minus that, so 0.4 at -40 dB.
        // The -60 to -20 dB window puts -40 dB at 0.5. The linear window 0.2 to 0.6 puts 0.3 at
        // (0.3 - 0.2) / 0.4 = 0.25. Input gain 0.1 turns 1.0 into -20 dB, and output gain 0.5
        // halves 0.8 to 0.4.
        static const std::vector<FollowerSettings> cases {
            { "defaults, 0 dB", [] (EnvelopeFollower&) {}, 1.0f, 1.0f },
            { "defaults, -40 dB", [] (EnvelopeFollower&) {}, 0.01f, 0.6f },
            { "defaults, -20 dB", [] (EnvelopeFollower&) {}, 0.1f, 0.8f },
            { "defaults, silence", [] (EnvelopeFollower&) {}, 0.0f, 0.0f },
            { "defaults, above 0 dB", [] (EnvelopeFollower&) {}, 3.0f, 1.0f },
            { "peak mode ignores negative samples", [] (EnvelopeFollower&) {}, -0.5f, 0.0f },
            { "RMS mode counts negative samples", [] (EnvelopeFollower& f) { f.setDetectorMode (EnvelopeFollower::rms); },
              -0.1f, 0.8f },
            { "inverted silence", [] (EnvelopeFollower& f) { f.setInvert (true); }, 0.0f, 1.0f },
            { "inverted -40 dB", [] (EnvelopeFollower& f) { f.setInvert (true); }, 0.01f, 0.4f },
            { "linear window", [] (EnvelopeFollower& f) { f.setScaleMode (EnvelopeFollower::linear); }, 0.5f, 0.499995f },
            { "narrow decibel window", [] (EnvelopeFollower& f) { f.setDecibelWindow (-60.0f, -20.0f); }, 0.01f, 0.5f },
            { "linear window of 0.2 .. 0.6", [] (EnvelopeFollower& f) { f.setScaleMode (EnvelopeFollower::linear);
                                                                         f.setLinearWindow (0.2f, 0.6f); }, 0.3f, 0.25f },
            { "input gain of -20 dB", [] (EnvelopeFollower& f) { f.setInputGain (0.1f); }, 1.0f, 0.8f },
            { "output gain of one half", [] (EnvelopeFollower& f) { f.setOutputGain (0.5f); }, 0.1f, 0.4f },
            { "slew smoothing", [] (EnvelopeFollower& f) { f.setSmoothingMode (EnvelopeFollower::slewLimiter); }, 0.01f, 0.6f },
            { "high-pass smoothing removes the steady level",
              [] (EnvelopeFollower& f) { f.getOnePole().setType (juce::dsp::FirstOrderTPTFilterType::highpass); }, 0.01f, 0.0f },
        };
        // The static table is built once; a caller that adds cases copies it first, as the
        // run-form test does.
        return cases;
    }

    constexpr double followerRate = 48000.0;
}

TEST (EnvelopeFollower, SettledOutputsOfTheSampleForm)
{
    for (const auto& c : followerCases())
    {
        EnvelopeFollower follower;
        follower.prepare (followerRate);
        c.configure (follower);

        float out = -1.0f;

        // 48000 samples are one second at followerRate, long enough for every case to settle
        // within 1e-4 of the table.
        for (int i = 0; i < 48000; ++i)
            out = follower.processSample (c.input);

        EXPECT_NEAR (out, c.expected, 1.0e-4f) << c.name;
    }
}

TEST (EnvelopeFollower, TheBlockFormFollowsTheSampleFormOnEachChannel)
{
    for (const auto& c : followerCases())
    {
        SCOPED_TRACE (c.name);

        EnvelopeFollower bySample, silentBySample, byBlock;

        // All three followers get identical settings. bySample sees the level and silentBySample
        // only silence, mirroring the block's two channels.
        for (auto* f : { &bySample, &silentBySample, &byBlock })
        {
            f->prepare (followerRate);
            c.configure (*f);
        }

        // Channel 0 carries the case's level after a step from silence, channel 1 silence.
        std::vector<float> left (256), right (256);
        float* channels[] = { left.data(), right.data() };
        // The AudioBlock only points at the two vectors, so refilling them each pass changes what
        // it holds. Processing in place leaves the outputs there to compare.
        const juce::dsp::AudioBlock<float> block (channels, 2, left.size());

        for (int b = 0; b < 200; ++b)
        {
            // The first ten blocks are silence, so every case also passes through a step from 0 to
            // its level.
            const auto level = b < 10 ? 0.0f : c.input;
            std::fill (left.begin(), left.end(), level);
            std::fill (right.begin(), right.end(), 0.0f);

            // The same block is both input and output, so each 256-sample block is replaced by the
            // follower's output.
            byBlock.process (block, block);

            for (size_t i = 0; i < left.size(); ++i)
            {
                // ASSERT stops at the first mismatch, so a broken case reports one sample instead
                // of thousands.
                ASSERT_NEAR (left[i], bySample.processSample (level), 1.0e-5f) << "block " << b << ", sample " << i;
                ASSERT_NEAR (right[i], silentBySample.processSample (0.0f), 1.0e-5f) << "block " << b << ", sample " << i;
            }
        }

        // After 190 blocks of 256 samples at the level (about 1.01 s), the left channel must reach
        // the table's settled value.
        EXPECT_NEAR (left.back(), c.expected, 1.0e-4f);
    }
}

TEST (EnvelopeFollower, TheRunFormComputesExactlyWhatTheSampleFormDoes)
{
    // Every setting, plus gains still ramping, on a signal of both signs that rises and falls
    // at random, in runs of several lengths (including empty ones).
    auto cases = followerCases();
    // These gains are still ramping while the runs start, so the run form must step the ramps as
    // the sample form does. The zero input and expected value are not used by this test.
    cases.push_back ({ "ramping input and output gains", [] (EnvelopeFollower& f) { f.setInputGain (3.0f);
                                                                                   f.setOutputGain (0.7f); }, 0.0f, 0.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        EnvelopeFollower bySample, byRun;

        for (auto* f : { &bySample, &byRun })
        {
            f->prepare (followerRate);
            f->setAttackTime (3.0f);
            f->setReleaseTime (40.0f);
            c.configure (*f);
        }

        // The fixed seed repeats the signal on every run. About one sample in ten is ten times
        // louder, giving sudden rises and falls of both signs.
        juce::Random random (7);
        std::vector<float> signal (4000);
        for (auto& x : signal)
            x = (random.nextFloat() * 2.0f - 1.0f) * (random.nextFloat() < 0.1f ? 2.0f : 0.2f);

        // Between runs the times change, and then the rate: the runs must take what the
        // samples take from then on.
        const std::pair<size_t, std::function<void (EnvelopeFollower&)>> changes[] {
            { 1500, [] (EnvelopeFollower& f) { f.setAttackTime (0.5f); f.setReleaseTime (120.0f); } },
            { 2800, [&c] (EnvelopeFollower& f) { f.prepare (2.0 * followerRate); c.configure (f); } },
            { signal.size(), [] (EnvelopeFollower&) {} }
        };
        std::vector<float> run (signal.size());
        // Runs of whole fours and of fours with 1 to 3 samples more, and shorter ones.
        const int lengths[] = { 1, 64, 0, 7, 333, 2, 4, 6, 9 };
        // done counts the samples processed so far; change indexes the next entry of changes.
        size_t done = 0, change = 0;

        for (int r = 0; done < signal.size(); ++r)
        {
            // Each run is cut at the next change, so a change always falls between runs and both
            // followers get it after the same sample. The length table repeats cyclically, and its
            // 0 makes an empty run.
            const auto length = std::min ((size_t) lengths[r % std::size (lengths)], changes[change].first - done);
            byRun.processSamples (signal.data() + done, run.data() + done, (int) length);

            // Equality is exact: the run form must give bit for bit what the sample form gives.
            for (auto i = done; i < done + length; ++i)
                ASSERT_EQ (run[i], bySample.processSample (signal[i])) << "sample " << i;

            done += length;

            // The last entry, at the signal's size, does nothing; it keeps changes[change] valid
            // until the loop ends.
            if (done == changes[change].first)
            {
                for (auto* f : { &bySample, &byRun })
                    changes[change].second (*f);

                ++change;
            }
        }
    }
}

TEST (EnvelopeFollower, CombinesAStereoInputIntoAMonoOutput)
{
    struct Case { int detector; float left; float right; float expected; };

    // Peak mode takes the larger channel and treats a negative sample as 0. RMS mode averages the
    // channels first, so 0.3 and -0.1 give 0.1. Every case therefore comes to -20 dB and settles
    // at 0.8.
    const Case cases[] = {
        { EnvelopeFollower::peak, 0.01f, 0.1f, 0.8f },    // the larger channel, not the first
        { EnvelopeFollower::peak, 0.1f, -0.9f, 0.8f },    // negative samples count as silence
        { EnvelopeFollower::rms, 0.3f, -0.1f, 0.8f },     // RMS of the average
        { EnvelopeFollower::rms, 0.1f, 0.1f, 0.8f },
    };

    for (const auto& c : cases)
    {
        EnvelopeFollower follower;
        follower.prepare (followerRate);
        follower.setDetectorMode (c.detector);

        // out starts at 123, so any output sample left unwritten would show in the check.
        std::vector<float> left (512), right (512), out (512, 123.0f);
        float* inputs[] = { left.data(), right.data() };
        float* outputs[] = { out.data() };

        for (int b = 0; b < 100; ++b)
        {
            std::fill (left.begin(), left.end(), c.left);
            std::fill (right.begin(), right.end(), c.right);
            // The input has two channels and the output one, so the follower combines them into
            // one channel instead of processing in place.
            follower.process (juce::dsp::AudioBlock<float> (inputs, 2, 512), juce::dsp::AudioBlock<float> (outputs, 1, 512));
        }

        EXPECT_NEAR (out.back(), c.expected, 1.0e-4f) << "detector " << c.detector << ", " << c.left << " / " << c.right;
        EXPECT_EQ (right.front(), c.right); // the input is left as it was
    }

    // A mono input feeds both channels of a stereo output.
    EnvelopeFollower follower;
    follower.prepare (followerRate);
    std::vector<float> mono (512), outLeft (512), outRight (512);
    float* inputs[] = { mono.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };

    for (int b = 0; b < 100; ++b)
    {
        std::fill (mono.begin(), mono.end(), 0.01f);
        follower.process (juce::dsp::AudioBlock<float> (inputs, 1, 512), juce::dsp::AudioBlock<float> (outputs, 2, 512));
    }

    // 0.01 is -40 dB, so both output channels settle at 0.6.
    EXPECT_NEAR (outLeft.back(), 0.6f, 1.0e-4f);
    EXPECT_NEAR (outRight.back(), 0.6f, 1.0e-4f);
}

TEST (EnvelopeFollower, SlewSmoothingLimitsHowFastTheControlMoves)
{
    struct Case { float rise; float fall; double riseSeconds; double fallSeconds; };

    for (const auto& c : { Case { 10.0f, 10.0f, 0.1, 0.1 }, Case { 4.0f, 20.0f, 0.25, 0.05 } })
    {
        EnvelopeFollower follower;
        follower.prepare (followerRate);
        follower.setSmoothingMode (EnvelopeFollower::slewLimiter);
        // Rates are in control units per second: a rise of 4 takes 0.25 s from 0 to 1, and a fall
        // of 20 takes 0.05 s.
        follower.setSlewRates (c.rise, c.fall);
        follower.setReleaseTime (10.0f);

        follower.processSample (0.0f); // the first sample sets the start

        // run keeps feeding the same follower, so each call continues from where the previous one
        // stopped.
        const auto run = [&] (float input, double seconds)
        {
            float out = 0.0f;

            for (int i = 0; i < static_cast<int> (seconds * followerRate); ++i)
                out = follower.processSample (input);

            return out;
        };

        // Full scale is a control change of 1, so a rate of r per second takes 1 / r seconds.
        EXPECT_NEAR (run (1.0f, 0.5 * c.riseSeconds), 0.5f, 0.02f) << "rise " << c.rise;
        // This call continues from about 0.5: another half rise time plus 10 ms brings the output
        // to 1 and holds it there.
        EXPECT_NEAR (run (1.0f, 0.5 * c.riseSeconds + 0.01), 1.0f, 1.0e-4f) << "rise " << c.rise;
        // The release of the ballistics stage (10 ms) takes the level down to the -100 dB
        // floor in about 0.9 ms per 10 dB, faster than the slowest fall here.
        EXPECT_GT (run (0.0f, 0.5 * c.fallSeconds), 0.4f) << "fall " << c.fall;
        // Halfway through the fall time the limiter still holds the output above 0.4, although the
        // level behind it is already low. 20 ms more take it to 0.
        EXPECT_NEAR (run (0.0f, 0.5 * c.fallSeconds + 0.02), 0.0f, 1.0e-4f) << "fall " << c.fall;
    }
}

TEST (EnvelopeFollower, ResetStartsEveryStageFromTheGivenLevel)
{
    EnvelopeFollower follower;
    follower.prepare (followerRate);
    follower.setInputGain (0.1f);   // jumps: no ramp length before reset...
    follower.reset (1.0f);

    // ...so from reset on, the stages hold 1.0 and the gain of 0.1 is in force.
    EXPECT_NEAR (follower.processSample (1.0f), 1.0f, 1.0e-3f);

    float out = 0.0f;
    for (int i = 0; i < 48000; ++i)
        out = follower.processSample (1.0f);

    // 1.0 through a gain of 0.1 is -20 dB, so the output settles at 0.8.
    EXPECT_NEAR (out, 0.8f, 1.0e-4f);

    // Gains now ramp over 50 ms.
    follower.setInputGain (1.0f);
    // 1200 samples are 25 ms at 48 kHz, halfway through the 50 ms ramp, so the output must lie
    // strictly between the old 0.8 and the new 1.0.
    for (int i = 0; i < 1200; ++i)
        out = follower.processSample (1.0f);

    EXPECT_GT (out, 0.81f);
    EXPECT_LT (out, 0.99f);
}

// The block form knows the decibel window's value without the logarithm for levels beyond
// its edges; levels stepping through each edge a few units of the last place at a time must
// still give exactly what the sample form computes with the logarithm.
TEST (EnvelopeFollower, TheDecibelWindowsEdgesGiveTheSampleFormsBits)
{
    // The windows include edges far below -100 dB, a narrow one around 0 dB and one reaching above
    // 0 dB, so edges are crossed on both sides of unity.
    const std::pair<float, float> windows[] = { { -100.0f, 0.0f }, { -60.0f, -20.0f }, { -30.0f, 6.0f },
                                                { -250.0f, -3.0f }, { -200.0f, 0.0f }, { -0.5f, 0.5f } };

    for (const auto& [low, high] : windows)
    {
        SCOPED_TRACE (juce::String (low) + " .. " + juce::String (high) + " dB");

        // Rising levels, so that the near-instant attacks put them through almost unchanged.
        std::vector<float> signal;
        for (const auto edgeDb : { low, high })
        {
            // x starts at the edge level, 10^(dB/20). 400 nextafter steps towards 0 put it 400
            // units of the last place below the edge.
            auto x = std::pow (10.0f, edgeDb / 20.0f);
            for (int i = 0; i < 400; ++i)
                x = std::nextafter (x, 0.0f);
            // 800 one-ulp rises follow, each towards a larger target, carrying the level from 400
            // ulps below to 400 ulps above the edge.
            for (int i = 0; i < 800; ++i)
                signal.push_back (x = std::nextafter (x, 2.0f * x + 1.0f));
        }

        EnvelopeFollower bySample, byBlock;
        for (auto* f : { &bySample, &byBlock })
        {
            // Both followers get the attack before prepare, so whatever prepare does with it, they
            // run with the same times.
            f->setAttackTime (0.0f);
            f->prepare (followerRate);
            f->setDecibelWindow (low, high);
        }

        auto block = signal;
        float* channels[] = { block.data() };
        const juce::dsp::AudioBlock<float> view (channels, 1, block.size());
        // The whole signal goes through one in-place block call, so the block form meets every
        // edge crossing within that call.
        byBlock.process (view, view);

        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_EQ (block[i], bySample.processSample (signal[i])) << "sample " << i;
    }
}

// The window's logarithm is its own series on the mantissa (the same bits for one level or four,
// on every build): it must stay within a few units of the last place of 20 log10 over levels
// from far below to far above the window, at the powers of two and the square roots of two
// where it changes octave above all, and give 0 dB for a level of 1.
TEST (EnvelopeFollower, ItsDecibelsAreWithinAFewUnitsOfTheLastPlace)
{
    std::vector<float> levels;
    // The factor 1.0001 spaces the levels about 0.00087 dB apart, from -240 dB to +160 dB, which
    // is about 460000 levels.
    for (double x = 1.0e-12; x < 1.0e8; x *= 1.0001)
        levels.push_back ((float) x);
    // For each octave from 2^-40 to 2^26, the levels run 64 ulps below to 64 above both 2^n and √2
    // · 2^n.
    for (int octave = -40; octave <= 26; ++octave)
        for (const auto centre : { std::ldexp (1.0f, octave), std::ldexp (1.41421356f, octave) })
        {
            auto x = centre;
            for (int i = 0; i < 64; ++i)
                x = std::nextafter (x, 0.0f);
            for (int i = 0; i < 128; ++i)
                levels.push_back (x = std::nextafter (x, 2.0f * x));
        }
    // decibelsOf takes four levels at a time, so padding with 1.0 (0 dB) completes the last group
    // of four.
    while (levels.size() % 4 != 0)
        levels.push_back (1.0f);

    double worstUlps = 0.0;
    float worstLevel = 0.0f;

    for (size_t i = 0; i < levels.size(); i += 4)
    {
        float db[4];
        // load reads four consecutive floats and store writes four results back; each lane is then
        // checked on its own.
        EnvelopeFollower::decibelsOf (juce::tesk::FloatQuad::load (levels.data() + i)).store (db);

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto exact = 20.0 * std::log10 ((double) levels[i + (size_t) lane]);
            // ulp is the spacing of floats at the exact result's magnitude. The 1e-30 floor keeps
            // the division finite where the exact value is 0 dB.
            const auto ulp = std::max ((double) std::nextafter (std::abs ((float) exact), 1.0e30f) - std::abs ((float) exact), 1.0e-30);
            const auto ulps = std::abs (db[lane] - exact) / ulp;

            if (ulps > worstUlps)
            {
                worstUlps = ulps;
                worstLevel = levels[i + (size_t) lane];
            }
        }
    }

    // The worst level is printed, so a failure shows where the series strays most.
    EXPECT_LE (worstUlps, 3.0) << "at a level of " << worstLevel;
    // A level of 1 must give exactly 0 dB, not merely a value within a few ulps.
    EXPECT_EQ (EnvelopeFollower::decibelsOf (juce::tesk::FloatQuad::all (1.0f)).firstLane(), 0.0f);
}

// Once a constant input leaves every state as it is, the follower says so and names the value
// every further sample of that input gives; while anything still moves it says no.
TEST (EnvelopeFollower, KnowsWhenAConstantInputLeavesItAtRest)
{
    // These three configurations are ones the follower examines: one-pole smoothing in decibels,
    // slew smoothing on a linear window, and inversion.
    const std::pair<const char*, std::function<void (EnvelopeFollower&)>> cases[] = {
        { "one-pole smoothing, decibels", [] (EnvelopeFollower&) {} },
        { "slew smoothing, linear window", [] (EnvelopeFollower& f) { f.setScaleMode (EnvelopeFollower::linear);
                                                                      f.setSmoothingMode (EnvelopeFollower::slewLimiter);
                                                                      f.setSlewRates (50.0f, 50.0f); } },
        { "inverted, at a steady level", [] (EnvelopeFollower& f) { f.setInvert (true); } },
    };

    for (const auto& [name, configure] : cases)
    {
        SCOPED_TRACE (name);
        EnvelopeFollower follower;
        follower.prepare (followerRate);
        configure (follower);
        // Only the "steady" case uses a nonzero input, 0.25, so its rest value is reached from a
        // level and not from silence.
        const float input = std::string (name).find ("steady") != std::string::npos ? 0.25f : 0.0f;

        float rest = -1.0f;
        // One sample of 1.0 sets every stage moving, so the answer must be no straight away.
        follower.processSample (1.0f);
        EXPECT_FALSE (follower.isAtRestFor (input, rest));

        int steps = 0;
        // The wait is capped at ten seconds of samples. Once the answer is yes, rest holds the
        // value the test then expects.
        while (! follower.isAtRestFor (input, rest) && steps < 10 * (int) followerRate)
        {
            follower.processSample (input);
            ++steps;
        }

        ASSERT_LT (steps, 10 * (int) followerRate);
        // Each of 2000 further samples must equal rest exactly, and the follower must still report
        // being at rest afterwards.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (follower.processSample (input), rest) << "sample " << i;
        EXPECT_TRUE (follower.isAtRestFor (input, rest));
    }

    // Configurations it does not examine answer no.
    EnvelopeFollower rmsFollower;
    rmsFollower.prepare (followerRate);
    rmsFollower.setDetectorMode (EnvelopeFollower::rms);
    float rest = 0.0f;
    // Here even a freshly prepared follower fed silence gets a no, because RMS detection is
    // outside what isAtRestFor examines.
    EXPECT_FALSE (rmsFollower.isAtRestFor (0.0f, rest));
}

} // namespace envelope_tests
