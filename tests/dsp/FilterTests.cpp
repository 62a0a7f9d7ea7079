#include "SignalMeasurement.h"

#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace filter_tests
{

using juce::tesk::MultiModeStateVariableFilter;
using juce::tesk::SaturatingMultiModeFilter;
using namespace drift_owl_test;

namespace
{
    using Complex = std::complex<double>;

    /** Analog prototype of each response, with s normalised to the filter frequency and
        A the square root of the linear gain; the digital response follows from the bilinear
        transform prewarped at that frequency. */
    Complex prototype (int type, Complex s, double q, double A)
    {
        const auto den = s * s + s / q + 1.0;

        switch (type)
        {
            case SaturatingMultiModeFilter::lowPass:   return 1.0 / den;
            case SaturatingMultiModeFilter::bandPass:  return (s / q) / den;
            case SaturatingMultiModeFilter::highPass:  return s * s / den;
            case SaturatingMultiModeFilter::bell:      return (s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0);
            case SaturatingMultiModeFilter::lowShelf:
                return A * (s * s + s * (std::sqrt (A) / q) + A) / (A * s * s + s * (std::sqrt (A) / q) + 1.0);
            case SaturatingMultiModeFilter::highShelf:
                return A * (A * s * s + s * (std::sqrt (A) / q) + 1.0) / (s * s + s * (std::sqrt (A) / q) + A);
            case SaturatingMultiModeFilter::notch:     return (s * s + 1.0) / den;
            case SaturatingMultiModeFilter::allPass:   return (s * s - s / q + 1.0) / den;
            case SaturatingMultiModeFilter::tilt:
                return (A * A * s * s + s * (A / q) + 1.0) / (s * s + s * (A / q) + A * A);
            default: return 0.0;
        }
    }

    double analyticGain (int type, double frequency, double cutoff, double q, double linearGain, double sampleRate)
    {
        const Complex s (0.0, std::tan (pi * frequency / sampleRate) / std::tan (pi * cutoff / sampleRate));
        return std::abs (prototype (type, s, q, std::sqrt (linearGain)));
    }

    /** The response type of the saturating filter that each mode of the plain filter gives. */
    int typeOfMode (int mode)
    {
        switch (mode)
        {
            case MultiModeStateVariableFilter::lowPass:  return SaturatingMultiModeFilter::lowPass;
            case MultiModeStateVariableFilter::highPass: return SaturatingMultiModeFilter::highPass;
            case MultiModeStateVariableFilter::allPass:  return SaturatingMultiModeFilter::allPass;
            case MultiModeStateVariableFilter::notch:    return SaturatingMultiModeFilter::notch;
            default: return -1;
        }
    }

    struct ResponseCase
    {
        int type;
        double cutoff;
        double q;
        double gainDb;
        double sampleRate;
    };

    const ResponseCase responseCases[] = {
        { SaturatingMultiModeFilter::lowPass,   1000.0, 0.70710677, 0.0, 44100.0 },
        { SaturatingMultiModeFilter::lowPass,   18000.0, 4.0, 0.0, 48000.0 },
        { SaturatingMultiModeFilter::lowPass,   200.0, 0.5, 0.0, 192000.0 },
        { SaturatingMultiModeFilter::bandPass,  1000.0, 2.0, 0.0, 48000.0 },
        { SaturatingMultiModeFilter::bandPass,  3000.0, 0.3, 0.0, 8000.0 },
        { SaturatingMultiModeFilter::highPass,  80.0, 0.70710677, 0.0, 44100.0 },
        { SaturatingMultiModeFilter::highPass,  5000.0, 8.0, 0.0, 96000.0 },
        { SaturatingMultiModeFilter::bell,      2500.0, 1.0, 9.0, 48000.0 },
        { SaturatingMultiModeFilter::bell,      400.0, 3.0, -12.0, 44100.0 },
        { SaturatingMultiModeFilter::bell,      12000.0, 0.5, 6.0, 32000.0 },
        { SaturatingMultiModeFilter::lowShelf,  250.0, 0.70710677, 12.0, 48000.0 },
        { SaturatingMultiModeFilter::lowShelf,  1000.0, 1.2, -9.0, 88200.0 },
        { SaturatingMultiModeFilter::highShelf, 4000.0, 0.70710677, 12.0, 44100.0 },
        { SaturatingMultiModeFilter::highShelf, 2000.0, 0.5, -6.0, 16000.0 },
        { SaturatingMultiModeFilter::notch,     1000.0, 1.0, 0.0, 44100.0 },
        { SaturatingMultiModeFilter::notch,     50.0, 10.0, 0.0, 48000.0 },
        { SaturatingMultiModeFilter::allPass,   3000.0, 0.70710677, 0.0, 48000.0 },
        { SaturatingMultiModeFilter::tilt,      1000.0, 0.70710677, 6.0, 44100.0 },
        { SaturatingMultiModeFilter::tilt,      600.0, 0.5, -9.0, 384000.0 },
    };

    /** Probe frequencies around the filter frequency, below 0.45 of the sample rate. */
    std::vector<double> probeFrequencies (double cutoff, double sampleRate)
    {
        std::vector<double> result;

        for (auto ratio : { 0.125, 0.3, 0.71, 1.0, 1.41, 3.3, 8.0 })
        {
            const auto f = cutoff * ratio;

            if (f >= 10.0 && f < 0.45 * sampleRate)
                result.push_back (f);
        }

        return result;
    }

    double settleSeconds (const ResponseCase& c)
    {
        // Ample time for the mix weights (0.05 s) and for the poles' decay, whose time
        // constant is at most about 2 A Q / w for these responses.
        const auto A = std::pow (10.0, std::abs (c.gainDb) / 40.0);
        return 0.06 + 30.0 * std::max (c.q, 1.0) * A * A / (2.0 * pi * c.cutoff);
    }

    /** Compares measured and analytic gains in dB, or in absolute terms for a deep notch. */
    void expectGain (double measured, double expected)
    {
        if (expected < 1.0e-3)
            EXPECT_LT (measured, 2.0e-3) << "expected " << expected;
        else
            EXPECT_NEAR (toDecibels (measured), toDecibels (expected), 0.05) << "expected " << expected;
    }

    std::vector<float> whiteNoise (size_t n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v (n);

        for (auto& x : v)
            x = dist (rng);

        return v;
    }

    const double allSampleRates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                                      88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    const float cutoffsUpTo40k[] = { 1.0f, 20.0f, 500.0f, 3999.0f, 4000.0f, 11025.0f, 16000.0f,
                                     20000.0f, 22050.0f, 24000.0f, 30000.0f, 40000.0f };
}

//==============================================================================
TEST (SaturatingMultiModeFilter, EveryResponseTypeMatchesItsAnalyticTransferFunction)
{
    for (const auto& c : responseCases)
    {
        const auto gain = static_cast<float> (std::pow (10.0, c.gainDb / 20.0));

        for (auto f : probeFrequencies (c.cutoff, c.sampleRate))
        {
            SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.cutoff << " Hz, Q " << c.q << ", "
                                             << c.gainDb << " dB at " << c.sampleRate << " Hz; probe " << f << " Hz");

            SaturatingMultiModeFilter filter;
            filter.prepare (c.sampleRate, 1);
            filter.setType (c.type);
            filter.setFrequency (static_cast<float> (c.cutoff));
            filter.setQ (static_cast<float> (c.q));
            filter.setGain (gain);

            const auto measured = measureSineGain ([&] (const auto& block) { filter.process (block); },
                                                   f, c.sampleRate, settleSeconds (c));

            expectGain (measured, analyticGain (c.type, f, c.cutoff, c.q, gain, c.sampleRate));
        }
    }
}

TEST (MultiModeStateVariableFilter, EveryModeMatchesItsAnalyticTransferFunction)
{
    struct Case { int mode; double cutoff; double resonance; double sampleRate; };

    const Case cases[] = {
        { MultiModeStateVariableFilter::lowPass,  1000.0, 0.70710677, 44100.0 },
        { MultiModeStateVariableFilter::lowPass,  15000.0, 3.0, 32000.0 },
        { MultiModeStateVariableFilter::lowPass,  60.0, 0.70710677, 96000.0 },
        { MultiModeStateVariableFilter::bandPass, 800.0, 1.5, 48000.0 },
        { MultiModeStateVariableFilter::bandPass, 2000.0, 0.5, 11025.0 },
        { MultiModeStateVariableFilter::highPass, 120.0, 0.70710677, 48000.0 },
        { MultiModeStateVariableFilter::highPass, 9000.0, 5.0, 192000.0 },
        { MultiModeStateVariableFilter::allPass,  1500.0, 0.8, 44100.0 },
        { MultiModeStateVariableFilter::notch,    700.0, 2.0, 48000.0 },
    };

    for (const auto& c : cases)
    {
        for (auto f : probeFrequencies (c.cutoff, c.sampleRate))
        {
            SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", " << c.cutoff << " Hz, resonance "
                                             << c.resonance << " at " << c.sampleRate << " Hz; probe " << f << " Hz");

            MultiModeStateVariableFilter filter;
            filter.prepare (c.sampleRate, 1);
            filter.setMode (c.mode);
            filter.setCutoffFrequency (static_cast<float> (c.cutoff));
            filter.setResonance (static_cast<float> (c.resonance));

            const auto measured = measureSineGain ([&] (const auto& block) { filter.process (block); },
                                                   f, c.sampleRate, settleSeconds ({ 0, c.cutoff, c.resonance, 0.0, c.sampleRate }));

            // The plain band-pass output is s / den: the unity-peak band-pass times the resonance.
            const auto expected = c.mode == MultiModeStateVariableFilter::bandPass
                                      ? analyticGain (SaturatingMultiModeFilter::bandPass, f, c.cutoff, c.resonance, 1.0, c.sampleRate) * c.resonance
                                      : analyticGain (typeOfMode (c.mode), f, c.cutoff, c.resonance, 1.0, c.sampleRate);
            expectGain (measured, expected);
        }
    }
}

TEST (MultiModeStateVariableFilter, ImpulseResponseStartsWithTheTrapezoidalCoefficients)
{
    // At 1 kHz, 44.1 kHz and resonance 1/sqrt 2: g = tan (pi 1000 / 44100), h = 1 / (1 + g sqrt 2 + g^2).
    const auto g = std::tan (pi * 1000.0 / 44100.0);
    const auto h = 1.0 / (1.0 + g * std::sqrt (2.0) + g * g);

    struct Case { int mode; double first; };

    for (const auto& c : { Case { MultiModeStateVariableFilter::lowPass, g * g * h },    // about 0.004604
                           Case { MultiModeStateVariableFilter::bandPass, g * h },
                           Case { MultiModeStateVariableFilter::highPass, h } })         // about 0.90415
    {
        MultiModeStateVariableFilter filter;
        filter.prepare (44100.0, 1);
        filter.setMode (c.mode);

        EXPECT_NEAR (filter.processSample (1.0f), c.first, 1.0e-6) << "mode " << c.mode;
    }

    EXPECT_NEAR (g * g * h, 0.004604, 1.0e-6);
    EXPECT_NEAR (h, 0.90415, 1.0e-5);
}

TEST (MultiModeStateVariableFilter, SampleAndBlockFormsAgreeInEveryModeAndChannelsKeepTheirOwnState)
{
    const auto noise0 = whiteNoise (1000, 1);
    const auto noise1 = whiteNoise (1000, 2);

    for (int mode = 0; mode <= 4; ++mode)
    {
        SCOPED_TRACE (mode);

        MultiModeStateVariableFilter stereo, mono0, mono1;
        stereo.prepare (48000.0, 2);
        mono0.prepare (48000.0, 1);
        mono1.prepare (48000.0, 1);

        for (auto* f : { &stereo, &mono0, &mono1 })
        {
            f->setMode (mode);
            f->setCutoffFrequency (1500.0f);
            f->setResonance (2.0f);
        }

        auto left = noise0, right = noise1;
        float* channels[] = { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, left.size());
        stereo.process (block.getSubBlock (0, 300));
        stereo.process (block.getSubBlock (300));

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], mono0.processSample (noise0[i]), 1.0e-6f) << "sample " << i;
            ASSERT_NEAR (right[i], mono1.processSample (noise1[i]), 1.0e-6f) << "sample " << i;
        }
    }
}

TEST (MultiModeStateVariableFilter, AllPassKeepsTheSpectrumAndNotchRemovesTheCutoff)
{
    for (auto mode : { MultiModeStateVariableFilter::allPass, MultiModeStateVariableFilter::notch })
    {
        MultiModeStateVariableFilter filter;
        filter.prepare (44100.0, 1);
        filter.setMode (mode);
        filter.setCutoffFrequency (1000.0f);

        const auto atCutoff = measureSineGain ([&] (const auto& b) { filter.process (b); }, 1000.0, 44100.0, 0.1);

        if (mode == MultiModeStateVariableFilter::allPass)
            EXPECT_NEAR (atCutoff, 1.0, 1.0e-4);
        else
            EXPECT_LT (atCutoff, 1.0e-4);
    }
}

TEST (SaturatingMultiModeFilter, SampleAndBlockFormsAgreeForEveryTypeAndChannelsKeepTheirOwnState)
{
    const auto noise0 = whiteNoise (3000, 3);
    const auto noise1 = whiteNoise (3000, 4);

    for (int type = 0; type <= 8; ++type)
    {
        for (bool saturate : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << (saturate ? ", saturating" : ""));

            SaturatingMultiModeFilter stereo, mono0, mono1;
            stereo.prepare (44100.0, 2);
            mono0.prepare (44100.0, 1);
            mono1.prepare (44100.0, 1);

            for (auto* f : { &stereo, &mono0, &mono1 })
            {
                f->setSaturation (saturate);
                f->setType (type);      // the mix weights ramp from the low-pass...
                f->setFrequency (2000.0f);
                f->setQ (1.5f);
                f->setGain (2.0f);      // ...and keep ramping through this block
            }

            auto left = noise0, right = noise1;
            for (auto& x : left)
                x *= 4.0f;

            float* channels[] = { left.data(), right.data() };
            juce::dsp::AudioBlock<float> block (channels, 2, left.size());
            stereo.process (block.getSubBlock (0, 2500));   // ramping
            stereo.process (block.getSubBlock (2500));      // steady

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR (left[i], mono0.processSample (4.0f * noise0[i]), 2.0e-5f) << "sample " << i;
                ASSERT_NEAR (right[i], mono1.processSample (noise1[i]), 2.0e-5f) << "sample " << i;
            }
        }
    }
}

TEST (FilterPairs, TwoDifferentFiltersRunSideBySideGiveExactlyWhatEachGivesAlone)
{
    // Each side has its own settings, so a lane that took the other side's coefficients or
    // state would show. Within one block the paired and the per-sample forms do the same
    // arithmetic, so they agree exactly.
    const auto noise0 = whiteNoise (500, 5);
    const auto noise1 = whiteNoise (500, 6);

    struct Stage { int type; float hz, q, gain; };
    const Stage leftStages[] { { SaturatingMultiModeFilter::lowShelf, 100.0f, 0.7f, 3.0f },
                               { SaturatingMultiModeFilter::bell, 2000.0f, 4.0f, 0.5f },
                               { SaturatingMultiModeFilter::highShelf, 8000.0f, 0.3f, 0.2f } };
    const Stage rightStages[] { { SaturatingMultiModeFilter::highPass, 300.0f, 2.0f, 1.0f },
                                { SaturatingMultiModeFilter::tilt, 900.0f, 0.5f, 4.0f },
                                { SaturatingMultiModeFilter::notch, 5000.0f, 1.5f, 1.0f } };

    const auto makeStages = [] (const Stage* stages, std::vector<std::unique_ptr<SaturatingMultiModeFilter>>& out)
    {
        for (int st = 0; st < 3; ++st)
        {
            out.push_back (std::make_unique<SaturatingMultiModeFilter>());
            out.back()->setType (stages[st].type);
            out.back()->setFrequency (stages[st].hz);
            out.back()->setQ (stages[st].q);
            out.back()->setGain (stages[st].gain);
            out.back()->prepare (48000.0, 1);
        }
    };

    std::vector<std::unique_ptr<SaturatingMultiModeFilter>> pairedLeft, pairedRight, aloneLeft, aloneRight;
    makeStages (leftStages, pairedLeft);
    makeStages (rightStages, pairedRight);
    makeStages (leftStages, aloneLeft);
    makeStages (rightStages, aloneRight);

    SaturatingMultiModeFilter* lefts[] = { pairedLeft[0].get(), pairedLeft[1].get(), pairedLeft[2].get() };
    SaturatingMultiModeFilter* rights[] = { pairedRight[0].get(), pairedRight[1].get(), pairedRight[2].get() };
    auto left = noise0, right = noise1;
    SaturatingMultiModeFilter::processCascadePair (lefts, rights, 3, left.data(), right.data(), left.size());

    MultiModeStateVariableFilter svfA, svfB, aloneA, aloneB;
    for (auto* f : { &svfA, &aloneA })
    {
        f->prepare (48000.0, 1);
        f->setMode (MultiModeStateVariableFilter::allPass);
        f->setCutoffFrequency (700.0f);
        f->setResonance (3.0f);
    }
    for (auto* f : { &svfB, &aloneB })
    {
        f->prepare (48000.0, 1);
        f->setMode (MultiModeStateVariableFilter::allPass);
        f->setCutoffFrequency (6000.0f);
        f->setResonance (0.4f);
    }
    MultiModeStateVariableFilter::processPair (svfA, 0, left.data(), svfB, 0, right.data(), left.size());

    for (size_t i = 0; i < left.size(); ++i)
    {
        auto l = noise0[i], r = noise1[i];
        for (int st = 0; st < 3; ++st)
        {
            l = aloneLeft[(size_t) st]->processSample (l);
            r = aloneRight[(size_t) st]->processSample (r);
        }

        ASSERT_EQ (left[i], aloneA.processSample (l)) << "sample " << i;
        ASSERT_EQ (right[i], aloneB.processSample (r)) << "sample " << i;
    }
}

TEST (FilterPairs, TwoSampleStepsGiveWhatEachFilterGivesAloneUpToRounding)
{
    // The side-by-side run advances the states by the step's matrix, two samples at a time,
    // so it differs from the per-sample form by rounding only. Its mix weights must glide one
    // step per sample on each side, across calls of odd lengths and through glides that end
    // inside a call, and each side must keep its own coefficients, states and weights.
    struct Setting { int type; float hz, q, gains[2]; };
    struct Case
    {
        const char* name;
        Setting a, b;
        bool copied;            // b takes a's coefficients after each change, as a stereo stage does
        bool oneFilter;         // the two sides are two channels of one filter
        bool saturatingB;
    };

    const Setting shelf { SaturatingMultiModeFilter::highShelf, 8000.0f, 0.707f, { 2.0f, 0.3f } };
    const Setting tilt { SaturatingMultiModeFilter::tilt, 700.0f, 0.3f, { 0.1f, 3.0f } };
    const Case cases[] = { { "alike shelves", shelf, shelf, true, false, false },
                           { "different filters", shelf, tilt, false, false, false },
                           { "two channels of one filter", tilt, tilt, false, true, false },
                           { "a saturating side", shelf, tilt, false, false, true } };

    // A change before the calls marked; the 2400-sample glide after the fifth change ends
    // inside the long call.
    const size_t callLengths[] = { 8, 8, 7, 1, 64, 127, 3001, 8, 2, 9, 33 };
    const bool changeBefore[] = { true, false, true, false, true, true, false, true, false, false, true };
    const auto noiseA = whiteNoise (4000, 21);
    const auto noiseB = whiteNoise (4000, 22);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr double rate = 48000.0;
        SaturatingMultiModeFilter pairA, pairB, aloneA, aloneB;
        auto& sideB = c.oneFilter ? pairA : pairB;

        const auto set = [] (SaturatingMultiModeFilter& f, const Setting& setting, int gainIndex)
        {
            f.setType (setting.type);
            f.setFrequency (setting.hz);
            f.setQ (setting.q);
            f.setGain (setting.gains[gainIndex]);
        };

        set (pairA, c.a, 0);
        set (aloneA, c.a, 0);
        set (sideB, c.b, 0);
        set (aloneB, c.b, 0);
        pairA.prepare (rate, c.oneFilter ? 2 : 1);
        pairB.prepare (rate, 1);
        aloneA.prepare (rate, 1);
        aloneB.prepare (rate, 1);
        pairB.setSaturation (c.saturatingB);
        aloneB.setSaturation (c.saturatingB);

        auto left = noiseA, right = noiseB;
        size_t start = 0;

        for (size_t call = 0; call < std::size (callLengths); ++call)
        {
            if (changeBefore[call])
            {
                const auto gainIndex = (int) (call % 2);
                set (pairA, c.a, gainIndex);
                set (aloneA, c.a, gainIndex);
                set (aloneB, c.b, gainIndex);

                if (c.copied)
                    pairB.copyCoefficientsFrom (pairA);
                else if (! c.oneFilter)
                    set (pairB, c.b, gainIndex);
            }

            SaturatingMultiModeFilter::processPairInTwoSampleSteps (pairA, 0, left.data() + start,
                                                                    sideB, c.oneFilter ? 1 : 0, right.data() + start,
                                                                    callLengths[call]);

            for (const auto end = start + callLengths[call]; start < end; ++start)
            {
                ASSERT_NEAR (left[start], aloneA.processSample (noiseA[start]), 2.0e-5f) << "sample " << start;
                ASSERT_NEAR (right[start], aloneB.processSample (noiseB[start]), 2.0e-5f) << "sample " << start;
            }
        }
    }
}

// The pair form steps mix weights whose glides last through a call in vector lanes, and a
// glide that ends inside a call sample by sample: both must give the ramp's own values, so
// that a stereo shelf following an envelope in runs of two samples gives, bit for bit, what
// one long call gives, through gain changes and through the ends of the glides.
TEST (FilterPairs, TwoSampleStepsGlideAlikeInOneCallAndInCallsOfTwo)
{
    constexpr size_t length = 6000;
    const size_t changes[] = { 0, 1000, 1500, 4200 };
    const float gains[] = { 0.3f, 2.5f, 0.05f, 1.0f };
    const auto noiseA = whiteNoise (length, 31);
    const auto noiseB = whiteNoise (length, 32);

    std::vector<float> outputs[2][2];

    for (const size_t callLength : { length, (size_t) 2 })
    {
        SaturatingMultiModeFilter left, right;

        for (auto* f : { &left, &right })
        {
            f->setType (SaturatingMultiModeFilter::highShelf);
            f->setFrequency (8000.0f);
            f->setGain (2.0f);
            f->prepare (48000.0, 1);
        }

        auto a = noiseA, b = noiseB;

        for (size_t start = 0, change = 0; start < length;)
        {
            if (change < std::size (changes) && start == changes[change])
            {
                left.setGain (gains[change++]);
                right.copyCoefficientsFrom (left);
            }

            const auto next = change < std::size (changes) ? changes[change] : length;
            const auto n = std::min (callLength, next - start);
            SaturatingMultiModeFilter::processPairInTwoSampleSteps (left, 0, a.data() + start, right, 0, b.data() + start, n);
            start += n;
        }

        const auto run = callLength == 2 ? 1 : 0;
        outputs[run][0] = a;
        outputs[run][1] = b;
    }

    for (size_t i = 0; i < length; ++i)
    {
        ASSERT_EQ (outputs[0][0][i], outputs[1][0][i]) << "left, sample " << i;
        ASSERT_EQ (outputs[0][1][i], outputs[1][1][i]) << "right, sample " << i;
    }
}

// Following a level, the pair form computes each update's coefficients once for both filters
// and keeps their states and mix weights in vector lanes through a call: it must give, bit for
// bit, what setting the gain at each update that changes it and running the pair between the
// updates gives, with mix weights that stand still, glide through calls, or end their glides
// between calls, at any call length and update phase, and through the set-ups that make it go
// run by run (a saturating filter, ramps shorter than a call, channels whose ramps differ).
TEST (FilterPairs, FollowingAGainGivesWhatRunsBetweenItsUpdatesGive)
{
    struct Case
    {
        const char* name;
        int type;
        float hz;
        double rate;
        size_t interval;
        bool oneFilter, saturating, monoRunsBetween;
        float firstGainOfB;
    };

    const Case cases[] = {
        { "stereo shelf", SaturatingMultiModeFilter::highShelf, 8000.0f, 48000.0, 8, false, false, false, 1.0f },
        { "bell every 3 samples", SaturatingMultiModeFilter::bell, 3000.0f, 44100.0, 3, false, false, false, 1.0f },
        { "low pass: steady weights", SaturatingMultiModeFilter::lowPass, 2000.0f, 48000.0, 8, false, false, false, 1.0f },
        { "two channels of one filter", SaturatingMultiModeFilter::tilt, 1000.0f, 48000.0, 8, true, false, false, 1.0f },
        { "ramps shorter than a call", SaturatingMultiModeFilter::highShelf, 500.0f, 1500.0, 8, false, false, false, 1.0f },
        { "saturating", SaturatingMultiModeFilter::highShelf, 8000.0f, 48000.0, 8, false, true, false, 1.0f },
        { "mono runs between", SaturatingMultiModeFilter::highShelf, 8000.0f, 48000.0, 8, false, false, true, 1.0f },
        { "b starts at another gain", SaturatingMultiModeFilter::highShelf, 8000.0f, 48000.0, 8, false, false, false, 0.5f },
    };

    constexpr size_t length = 16000;
    const size_t callLengths[] = { 64, 1, 7, 128, 33, 2, 100, 128, 5, 64 };
    const auto noiseA = whiteNoise (length, 41);
    const auto noiseB = whiteNoise (length, 42);
    const auto extra = whiteNoise (length, 43);

    // A level that moves in steps of 1/32 every 16 samples (so that many updates repeat the
    // gain) and holds long enough (more than 0.05 s) for the mix weights to end their glides.
    std::vector<float> gainAt (length);
    std::mt19937 random (7);
    float level = 1.0f;

    for (size_t n = 0; n < length; ++n)
    {
        if (n % 16 == 0 && ! (n >= 5000 && n < 9000))
            level = juce::jlimit (0.125f, 4.0f, level + (float) ((int) (random() % 4) - 1) / 32.0f);

        gainAt[n] = level;
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SaturatingMultiModeFilter filters[4]; // pair a, pair b, reference a, reference b
        const auto channels = c.oneFilter ? 2 : 1;

        for (int f = 0; f < 4; ++f)
        {
            filters[f].setType (c.type);
            filters[f].setFrequency (c.hz);
            filters[f].setGain (f % 2 == 1 ? c.firstGainOfB : 1.0f);
            filters[f].prepare (c.rate, channels);
            filters[f].setSaturation (c.saturating);
        }

        auto& pairB = c.oneFilter ? filters[0] : filters[1];
        auto& referenceB = c.oneFilter ? filters[2] : filters[3];
        const size_t channelB = c.oneFilter ? 1 : 0;
        auto a = noiseA, b = noiseB, referenceA = noiseA, referenceBData = noiseB;
        auto monoA = extra, monoReference = extra;
        size_t counter = 0;

        for (size_t start = 0, call = 0; start < length; ++call)
        {
            const auto n = std::min (callLengths[call % std::size (callLengths)], length - start);
            const auto firstUpdate = (c.interval - counter) % c.interval;
            std::vector<float> gains;

            for (auto i = firstUpdate; i < n; i += c.interval)
                gains.push_back (gainAt[start + i]);

            SaturatingMultiModeFilter::processPairFollowingGain (filters[0], 0, a.data() + start, pairB, channelB, b.data() + start,
                                                                 n, gains.data(), firstUpdate, c.interval);

            // The reference: the gain set at each update that changes a filter, the pair run
            // between those updates.
            size_t runStart = 0;
            const auto runTo = [&] (size_t end)
            {
                if (end > runStart)
                    SaturatingMultiModeFilter::processPairInTwoSampleSteps (filters[2], 0, referenceA.data() + start + runStart,
                                                                            referenceB, channelB,
                                                                            referenceBData.data() + start + runStart, end - runStart);
                runStart = end;
            };

            for (size_t i = firstUpdate, u = 0; i < n; i += c.interval, ++u)
            {
                if (gains[u] != filters[2].getGain() || gains[u] != referenceB.getGain())
                {
                    runTo (i);

                    if (gains[u] != filters[2].getGain())
                        filters[2].setGain (gains[u]);

                    if (gains[u] != referenceB.getGain())
                        referenceB.copyCoefficientsFrom (filters[2]);
                }
            }

            runTo (n);

            // A few samples through the first filter alone, so that its ramps move ahead of
            // the second's.
            if (c.monoRunsBetween && call % 5 == 4)
                for (auto i = start; i < start + 3; ++i)
                {
                    monoA[i] = filters[0].processSample (monoA[i]);
                    monoReference[i] = filters[2].processSample (monoReference[i]);
                }

            counter = (counter + n) % c.interval;
            start += n;
        }

        for (size_t i = 0; i < length; ++i)
        {
            ASSERT_EQ (a[i], referenceA[i]) << "a, sample " << i;
            ASSERT_EQ (b[i], referenceBData[i]) << "b, sample " << i;
            ASSERT_EQ (monoA[i], monoReference[i]) << "mono, sample " << i;
        }

        for (size_t f = 0; f < 2; ++f)
        {
            const auto& pair = f == 0 ? filters[0] : pairB;
            const auto& reference = f == 0 ? filters[2] : referenceB;
            const auto channel = f == 0 ? (size_t) 0 : channelB;
            EXPECT_EQ (pair.getFirstState (channel), reference.getFirstState (channel));
            EXPECT_EQ (pair.getSecondState (channel), reference.getSecondState (channel));
            EXPECT_EQ (pair.getGain(), reference.getGain());
            EXPECT_EQ (pair.isMixSmoothing (channel), reference.isMixSmoothing (channel));
        }
    }
}

TEST (SaturatingMultiModeFilter, ReferenceGainsOfBellShelvesAndTilt)
{
    struct Case { int type; float gain; double frequency; double expectedGain; };

    // Bell at unit gain is the identity; shelves and tilt reach their gains far from the
    // filter frequency (1 kHz).
    const Case cases[] = {
        { SaturatingMultiModeFilter::bell, 1.0f, 1000.0, 1.0 },
        { SaturatingMultiModeFilter::bell, 1.0f, 15000.0, 1.0 },
        { SaturatingMultiModeFilter::bell, 4.0f, 1000.0, 4.0 },
        { SaturatingMultiModeFilter::lowShelf, 4.0f, 10.0, 4.0 },
        { SaturatingMultiModeFilter::lowShelf, 4.0f, 20000.0, 1.0 },
        { SaturatingMultiModeFilter::highShelf, 4.0f, 20000.0, 4.0 },
        { SaturatingMultiModeFilter::highShelf, 4.0f, 10.0, 1.0 },
        { SaturatingMultiModeFilter::tilt, 0.25f, 10.0, 4.0 },
        { SaturatingMultiModeFilter::tilt, 0.25f, 21000.0, 0.25 },
    };

    for (const auto& c : cases)
    {
        SaturatingMultiModeFilter filter;
        filter.prepare (48000.0, 1);
        filter.setType (c.type);
        filter.setGain (c.gain);
        filter.reset();

        const auto measured = measureSineGain ([&] (const auto& b) { filter.process (b); }, c.frequency, 48000.0, 0.2);
        EXPECT_NEAR (measured, c.expectedGain, 0.01 * c.expectedGain)
            << "type " << c.type << ", gain " << c.gain << " at " << c.frequency << " Hz";
    }

    // Bell at unit gain passes the input sample for sample.
    SaturatingMultiModeFilter bell;
    bell.prepare (48000.0, 1);
    bell.setType (SaturatingMultiModeFilter::bell);
    bell.reset();

    for (auto x : whiteNoise (200, 5))
        ASSERT_NEAR (bell.processSample (x), x, 1.0e-6f);
}

TEST (SaturatingMultiModeFilter, AGainChangeCrossFadesTheMixOverFiftyMilliseconds)
{
    SaturatingMultiModeFilter shelf;
    shelf.prepare (44100.0, 1);
    shelf.setType (SaturatingMultiModeFilter::lowShelf);
    shelf.setGain (1.0f);
    shelf.reset();

    for (int i = 0; i < 4410; ++i)
        shelf.processSample (1.0f);

    // At DC the output is the low weight, which now ramps from 1 to 4 over 2205 samples.
    shelf.setGain (4.0f);
    std::vector<float> out;

    for (int i = 0; i < 3000; ++i)
        out.push_back (shelf.processSample (1.0f));

    EXPECT_LT (out[100], 1.2f);
    EXPECT_NEAR (out[1101], 2.5f, 0.01f);
    EXPECT_NEAR (out[2204], 4.0f, 1.0e-3f);
    EXPECT_NEAR (out[2999], 4.0f, 1.0e-4f);
}

TEST (SaturatingMultiModeFilter, BiquadModeReproducesTheBiquadsResponse)
{
    struct Biquad { const char* name; double b0, b1, b2, a1, a2; };

    const auto sampleRate = 44100.0;
    const auto w0 = 2.0 * pi * 1000.0 / sampleRate;
    const auto alpha = std::sin (w0) / (2.0 * 0.70710678);
    const auto a0 = 1.0 + alpha;
    const auto peakA = std::pow (10.0, 6.0 / 40.0);
    const auto peakAlpha = std::sin (w0) / (2.0 * 2.0);
    const auto peakA0 = 1.0 + peakAlpha / peakA;

    const Biquad biquads[] = {
        { "low-pass", (1.0 - std::cos (w0)) / 2.0 / a0, (1.0 - std::cos (w0)) / a0, (1.0 - std::cos (w0)) / 2.0 / a0,
          -2.0 * std::cos (w0) / a0, (1.0 - alpha) / a0 },
        { "peak", (1.0 + peakAlpha * peakA) / peakA0, -2.0 * std::cos (w0) / peakA0, (1.0 - peakAlpha * peakA) / peakA0,
          -2.0 * std::cos (w0) / peakA0, (1.0 - peakAlpha / peakA) / peakA0 },
        { "one-pole", 0.2, 0.0, 0.0, -0.8, 0.0 },
    };

    for (const auto& bq : biquads)
    {
        for (double f : { 100.0, 700.0, 1000.0, 1400.0, 5000.0, 15000.0 })
        {
            SCOPED_TRACE (testing::Message() << bq.name << " at " << f << " Hz");

            SaturatingMultiModeFilter filter;
            filter.prepare (sampleRate, 1);
            filter.setBiquadCoefficients ((float) bq.b0, (float) bq.b1, (float) bq.b2, (float) bq.a1, (float) bq.a2);
            filter.reset();

            const auto z1 = std::polar (1.0, -2.0 * pi * f / sampleRate);
            const auto expected = std::abs ((bq.b0 + bq.b1 * z1 + bq.b2 * z1 * z1) / (1.0 + bq.a1 * z1 + bq.a2 * z1 * z1));
            const auto measured = measureSineGain ([&] (const auto& b) { filter.process (b); }, f, sampleRate, 0.1);

            EXPECT_NEAR (toDecibels (measured), toDecibels (expected), 0.05);
        }
    }

    // A biquad the core cannot take (its denominator changes sign between DC and half the
    // sample rate, so it has a pole outside the unit circle) falls back to silence instead
    // of growing without bound.
    SaturatingMultiModeFilter fallback;
    fallback.prepare (sampleRate, 1);
    fallback.setBiquadCoefficients (0.5f, 0.0f, 0.0f, 2.0f, 0.0f);
    fallback.reset();

    for (auto x : whiteNoise (100, 9))
        ASSERT_EQ (fallback.processSample (x), 0.0f);

    // Setting a type again leaves biquad mode.
    fallback.setType (SaturatingMultiModeFilter::highPass);
    EXPECT_FALSE (fallback.isBiquadMode());
}

TEST (SaturatingMultiModeFilter, SaturationLeavesQuietSignalsAloneAndBoundsLoudOnes)
{
    const auto quiet = whiteNoise (2000, 6);

    SaturatingMultiModeFilter linear, saturating;

    for (auto* f : { &linear, &saturating })
    {
        f->prepare (48000.0, 1);
        f->setType (SaturatingMultiModeFilter::bell);
        f->setGain (4.0f);
        f->setQ (2.0f);
        f->reset();
    }

    saturating.setSaturation (true);

    for (auto x : quiet)
    {
        const auto small = x * 1.0e-3f;
        ASSERT_NEAR (saturating.processSample (small), linear.processSample (small), 2.0e-6f);
    }

    // A very loud low-pass input: the saturated states never exceed 1, so the output stays
    // within the input's reach.
    SaturatingMultiModeFilter lowPass;
    lowPass.prepare (48000.0, 1);
    lowPass.setSaturation (true);
    lowPass.setQ (10.0f);
    lowPass.reset();

    float peak = 0.0f;

    for (auto x : whiteNoise (48000, 7))
        peak = std::max (peak, std::abs (lowPass.processSample (100.0f * x)));

    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 2.0f);
}

TEST (FilterSettings, ChangingTheFrequencyOrQKeepsTheStateSoASteadySignalRunsOn)
{
    // A settled low-pass carrying DC: retuning must not restart the filter from silence,
    // which would be heard as a click on every control move.
    MultiModeStateVariableFilter plain;
    plain.prepare (48000.0, 1);
    SaturatingMultiModeFilter mixed;
    mixed.prepare (48000.0, 1);

    for (int i = 0; i < 4800; ++i)
    {
        plain.processSample (1.0f);
        mixed.processSample (1.0f);
    }

    plain.setCutoffFrequency (3000.0f);
    plain.setResonance (2.0f);
    mixed.setFrequency (3000.0f);
    mixed.setQ (2.0f);

    EXPECT_NEAR (plain.processSample (1.0f), 1.0f, 1.0e-3f);
    EXPECT_NEAR (mixed.processSample (1.0f), 1.0f, 1.0e-3f);

    // reset is what clears it.
    plain.reset();
    mixed.reset();
    EXPECT_LT (plain.processSample (1.0f), 0.1f);
    EXPECT_LT (mixed.processSample (1.0f), 0.1f);
}

TEST (FilterSettings, PreparingForMoreChannelsGivesEachItsOwnClearedState)
{
    SaturatingMultiModeFilter filter;
    filter.prepare (44100.0, 1);
    filter.setType (SaturatingMultiModeFilter::highShelf);
    filter.setGain (3.0f);

    filter.prepare (44100.0, 3);

    std::vector<float> a (64, 0.0f), b (64, 0.0f), c (64, 0.0f);
    a[0] = b[0] = c[0] = 1.0f;
    float* channels[] = { a.data(), b.data(), c.data() };
    filter.process (juce::dsp::AudioBlock<float> (channels, 3, 64));

    // All three channels give the same impulse response, already with the new gain.
    EXPECT_EQ (a, b);
    EXPECT_EQ (a, c);

    SaturatingMultiModeFilter reference;
    reference.prepare (44100.0, 1);
    reference.setType (SaturatingMultiModeFilter::highShelf);
    reference.setGain (3.0f);
    reference.reset();

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], reference.processSample (i == 0 ? 1.0f : 0.0f), 1.0e-6f) << "sample " << i;
}

//==============================================================================
// Cutoffs at or above half the sample rate.

TEST (FilterStability, EveryModeAndTypeStaysFiniteAndBoundedFrom8kTo384k)
{
    const auto noise = whiteNoise (4096, 8);

    for (auto sampleRate : allSampleRates)
    {
        for (auto cutoff : cutoffsUpTo40k)
        {
            for (auto q : { 0.2f, 0.70710677f, 12.0f })
            {
                SCOPED_TRACE (testing::Message() << cutoff << " Hz, Q " << q << " at " << sampleRate << " Hz");

                for (int mode = 0; mode <= 4; ++mode)
                {
                    MultiModeStateVariableFilter filter;
                    filter.prepare (sampleRate, 1);
                    filter.setMode (mode);
                    filter.setCutoffFrequency (cutoff);
                    filter.setResonance (q);

                    auto data = noise;
                    float* channels[] = { data.data() };
                    filter.process (juce::dsp::AudioBlock<float> (channels, 1, data.size()));

                    for (auto y : data)
                        ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 100.0f) << "mode " << mode << ": " << y;
                }

                for (int type = 0; type <= 8; ++type)
                {
                    for (auto gain : { 0.25f, 4.0f })
                    {
                        SaturatingMultiModeFilter filter;
                        filter.prepare (sampleRate, 1);
                        filter.setType (type);
                        filter.setFrequency (cutoff);
                        filter.setQ (q);
                        filter.setGain (gain);
                        filter.reset();

                        auto data = noise;
                        float* channels[] = { data.data() };
                        filter.process (juce::dsp::AudioBlock<float> (channels, 1, data.size()));

                        for (auto y : data)
                            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 1000.0f)
                                << "type " << type << ", gain " << gain << ": " << y;
                    }
                }
            }
        }
    }
}

TEST (FilterStability, ALowPassAboveHalfTheSampleRatePassesTheAudibleBand)
{
    // The tape engine's 20 kHz low-pass filters at rates where 20 kHz is beyond reach.
    for (auto sampleRate : { 16000.0, 32000.0, 40000.0, 44100.0 })
    {
        for (auto cutoff : { 20000.0f, 40000.0f })
        {
            MultiModeStateVariableFilter plain;
            plain.prepare (sampleRate, 1);
            plain.setCutoffFrequency (cutoff);

            SaturatingMultiModeFilter mixed;
            mixed.prepare (sampleRate, 1);
            mixed.setFrequency (cutoff);
            mixed.reset();

            for (double f : { 100.0, 1000.0, 0.3 * sampleRate })
            {
                SCOPED_TRACE (testing::Message() << cutoff << " Hz at " << sampleRate << " Hz; probe " << f << " Hz");

                const auto plainGain = measureSineGain ([&] (const auto& b) { plain.process (b); }, f, sampleRate, 0.05);
                const auto mixedGain = measureSineGain ([&] (const auto& b) { mixed.process (b); }, f, sampleRate, 0.05);
                EXPECT_NEAR (toDecibels (plainGain), 0.0, 0.1);
                EXPECT_NEAR (toDecibels (mixedGain), 0.0, 0.1);
            }
        }
    }
}

TEST (FilterStability, ACutoffBelowHalfTheRateIsNotMoved)
{
    // 21 kHz at 44.1 kHz is a real filter frequency: the response must follow it exactly.
    for (auto mode : { MultiModeStateVariableFilter::lowPass, MultiModeStateVariableFilter::highPass })
    {
        MultiModeStateVariableFilter filter;
        filter.prepare (44100.0, 1);
        filter.setMode (mode);
        filter.setCutoffFrequency (21000.0f);

        const auto measured = measureSineGain ([&] (const auto& b) { filter.process (b); }, 21000.0, 44100.0, 0.05);
        expectGain (measured, analyticGain (typeOfMode (mode), 21000.0, 21000.0, 0.70710677, 1.0, 44100.0));
    }
}

TEST (FilterStability, ASettingMadeBeforePrepareFollowsTheNewRate)
{
    // A cutoff asked for at one rate is limited at that rate only: preparing at a higher
    // rate restores it.
    MultiModeStateVariableFilter filter;
    filter.prepare (16000.0, 1);
    filter.setCutoffFrequency (12000.0f);
    filter.prepare (96000.0, 1);

    const auto measured = measureSineGain ([&] (const auto& b) { filter.process (b); }, 12000.0, 96000.0, 0.05);
    EXPECT_NEAR (toDecibels (measured), -3.0103, 0.05);
}

TEST (SaturatingMultiModeFilter, CopiedCoefficientsGiveExactlyWhatTheSameSetterCallsGive)
{
    // A filter that copies another's coefficients after each change must follow the same
    // path as one given the same settings directly, through mix cross-fades and a biquad.
    constexpr double rate = 48000.0;
    const auto make = [] (SaturatingMultiModeFilter& f)
    {
        f.setType (SaturatingMultiModeFilter::bell);
        f.prepare (rate, 1);
    };
    SaturatingMultiModeFilter source, copy, direct;

    for (auto* f : { &source, &copy, &direct })
        make (*f);

    struct Change { int type; float hz, q, gain; bool biquad; };
    const Change changes[] = { { SaturatingMultiModeFilter::highShelf, 8000.0f, 0.707f, 1.9f, false },
                               { SaturatingMultiModeFilter::highShelf, 8000.0f, 0.707f, 0.6f, false },
                               { SaturatingMultiModeFilter::lowShelf, 21.0f, 0.707f, 0.4f, false },
                               { SaturatingMultiModeFilter::tilt, 1000.0f, 0.3f, 0.13f, false },
                               { 0, 0.0f, 0.0f, 0.0f, true },
                               { SaturatingMultiModeFilter::bell, 9900.0f, 3.2f, 0.15f, false } };
    const auto noise = whiteNoise (6 * 1200, 11);
    size_t i = 0;

    for (const auto& change : changes)
    {
        for (auto* f : { &source, &direct })
        {
            if (change.biquad)
            {
                f->setBiquadCoefficients (0.2f, 0.3f, 0.1f, -0.5f, 0.25f);
            }
            else
            {
                f->setType (change.type);
                f->setFrequency (change.hz);
                f->setQ (change.q);
                f->setGain (change.gain);
            }
        }

        copy.copyCoefficientsFrom (source);

        // 1200 samples: part of the 2400-sample cross-fade, so the copy must also retarget
        // the weights from where they are.
        for (const auto end = i + 1200; i < end; ++i)
        {
            source.processSample (noise[i]);
            ASSERT_EQ (copy.processSample (noise[i]), direct.processSample (noise[i])) << "sample " << i;
        }

        EXPECT_EQ (copy.getGain(), direct.getGain());
        EXPECT_EQ (copy.isBiquadMode(), direct.isBiquadMode());
    }
}

namespace
{
    /** Every processing form of the two filter classes, each run on two signals: the forms
        must agree on what happens to their states. */
    struct FilterForms
    {
        struct Filters
        {
            MultiModeStateVariableFilter plainA, plainB;
            SaturatingMultiModeFilter shelfA, shelfB, tiltA, tiltB;
        };

        using Run = std::function<void (Filters&, float*, float*, size_t)>;
        struct Form { const char* name; Run run; bool saturating = false; };

        template <typename Filter>
        static void perSample (Filter& filter, float* data, size_t n)
        {
            for (size_t i = 0; i < n; ++i)
                data[i] = filter.processSample (data[i]);
        }

        template <typename Filter>
        static void stereoBlock (Filter& filter, float* a, float* b, size_t n)
        {
            float* channels[] = { a, b };
            filter.process (juce::dsp::AudioBlock<float> (channels, 2, n));
        }

        template <typename Filter>
        static void monoBlock (Filter& filter, float* data, size_t n)
        {
            float* channels[] = { data };
            filter.process (juce::dsp::AudioBlock<float> (channels, 1, n));
        }

        /** The form of code that runs a filter's recursion itself (lanes of several filters,
            say) from its core and states, then hands the states back through setState. */
        static void outsideRecursion (MultiModeStateVariableFilter& filter, float* data, size_t n)
        {
            const auto k = filter.getCore();
            auto z1 = filter.getFirstState (0), z2 = filter.getSecondState (0);

            for (size_t i = 0; i < n; ++i)
                data[i] = juce::tesk::stateVariableStep (data[i], k.g, k.dampingPlusG, k.norm, z1, z2).highPass;

            filter.setState (0, z1, z2);
        }

        const std::vector<Form> forms {
            { "plain recursion run outside, states handed back", [] (Filters& f, float* a, float* b, size_t n)
              { outsideRecursion (f.plainA, a, n); outsideRecursion (f.plainB, b, n); } },
            { "plain processSample", [] (Filters& f, float* a, float* b, size_t n) { perSample (f.plainA, a, n); perSample (f.plainB, b, n); } },
            { "plain mono blocks", [] (Filters& f, float* a, float* b, size_t n) { monoBlock (f.plainA, a, n); monoBlock (f.plainB, b, n); } },
            { "plain pair of two filters", [] (Filters& f, float* a, float* b, size_t n)
              { MultiModeStateVariableFilter::processPair (f.plainA, 0, a, f.plainB, 0, b, n); } },
            { "saturating processSample", [] (Filters& f, float* a, float* b, size_t n) { perSample (f.shelfA, a, n); perSample (f.tiltB, b, n); } },
            { "saturating mono blocks", [] (Filters& f, float* a, float* b, size_t n) { monoBlock (f.shelfA, a, n); monoBlock (f.tiltB, b, n); } },
            { "saturating pair", [] (Filters& f, float* a, float* b, size_t n)
              { SaturatingMultiModeFilter::processPair (f.shelfA, 0, a, f.tiltB, 0, b, n); } },
            { "two-sample steps", [] (Filters& f, float* a, float* b, size_t n)
              { SaturatingMultiModeFilter::processPairInTwoSampleSteps (f.shelfA, 0, a, f.tiltB, 0, b, n); } },
            { "two-sample steps with saturation", [] (Filters& f, float* a, float* b, size_t n)
              {
                  f.tiltB.setSaturation (true);
                  SaturatingMultiModeFilter::processPairInTwoSampleSteps (f.shelfA, 0, a, f.tiltB, 0, b, n);
              }, true },
            { "cascade pair", [] (Filters& f, float* a, float* b, size_t n)
              {
                  SaturatingMultiModeFilter* lefts[] = { &f.shelfA, &f.tiltA };
                  SaturatingMultiModeFilter* rights[] = { &f.shelfB, &f.tiltB };
                  SaturatingMultiModeFilter::processCascadePair (lefts, rights, 2, a, b, n);
              } },
        };

        // Both channels of one filter go through the stereo block forms.
        const std::vector<Form> stereoForms {
            { "plain stereo blocks", [] (Filters& f, float* a, float* b, size_t n) { stereoBlock (f.plainA, a, b, n); } },
            { "saturating stereo blocks", [] (Filters& f, float* a, float* b, size_t n) { stereoBlock (f.shelfA, a, b, n); } },
        };

        static std::unique_ptr<Filters> makeFilters (int channels)
        {
            auto f = std::make_unique<Filters>();

            for (auto* plain : { &f->plainA, &f->plainB })
            {
                plain->setMode (MultiModeStateVariableFilter::highPass);
                plain->setCutoffFrequency (300.0f);
                plain->setResonance (2.0f);
                plain->prepare (48000.0, channels);
            }

            for (auto* shelf : { &f->shelfA, &f->shelfB })
            {
                shelf->setType (SaturatingMultiModeFilter::highShelf);
                shelf->setFrequency (8000.0f);
                shelf->setGain (2.0f);
                shelf->prepare (48000.0, channels);
            }

            for (auto* tilt : { &f->tiltA, &f->tiltB })
            {
                tilt->setType (SaturatingMultiModeFilter::tilt);
                tilt->setFrequency (700.0f);
                tilt->setQ (0.3f);
                tilt->setGain (0.2f);
                tilt->prepare (48000.0, channels);
            }

            return f;
        }
    };
} // namespace

TEST (FilterStates, ANonFiniteSampleRestartsEveryFormFromSilence)
{
    // Each form filters two signals (one where it takes one) that each carry a bad sample
    // followed by silence, then a tone. Whether the form clears its states after the bad
    // sample or at the end of the run, the tone must come out exactly as from a filter that
    // was never disturbed; a state stuck at NaN or infinity would show as non-finite output.
    const FilterForms all;
    const auto& forms = all.forms;
    const auto& stereoForms = all.stereoForms;

    std::vector<float> tone (301);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * pi * 1000.0 * (double) i / 48000.0);

    const auto check = [&] (const FilterForms::Form& form, int channels, float bad)
    {
        SCOPED_TRACE (testing::Message() << form.name << ", bad sample " << bad);

        auto disturbed = FilterForms::makeFilters (channels);
        auto a = whiteNoise (131, 31), b = whiteNoise (131, 32);
        a[40] = bad;
        b[77] = bad;
        std::fill (a.begin() + 41, a.end(), 0.0f);
        std::fill (b.begin() + 78, b.end(), 0.0f);
        form.run (*disturbed, a.data(), b.data(), a.size());

        auto undisturbed = FilterForms::makeFilters (channels);
        auto expectedA = tone, expectedB = tone, toneA = tone, toneB = tone;
        form.run (*undisturbed, expectedA.data(), expectedB.data(), tone.size());
        form.run (*disturbed, toneA.data(), toneB.data(), tone.size());

        for (size_t i = 0; i < tone.size(); ++i)
        {
            ASSERT_EQ (toneA[i], expectedA[i]) << "first signal, sample " << i;
            ASSERT_EQ (toneB[i], expectedB[i]) << "second signal, sample " << i;
        }
    };

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        // tanh takes an infinite state to 1, a finite state that decays like any other.
        for (const auto& form : forms)
            if (! (form.saturating && std::isinf (bad)))
                check (form, 1, bad);

        for (const auto& form : stereoForms)
            check (form, 2, bad);
    }
}

TEST (FilterStates, EveryFormPassesAQuietSignalAsLinearlyAsALoudOne)
{
    // No form may snap small states to zero or otherwise treat them apart: noise at -140 dB
    // must come out as the same noise at -40 dB does, scaled down, in every form.
    constexpr float quietScale = 1.0e-7f, loudScale = 1.0e-2f;

    const auto check = [&] (const FilterForms::Form& form, int channels)
    {
        SCOPED_TRACE (form.name);
        const auto noiseA = whiteNoise (257, 51), noiseB = whiteNoise (257, 52);
        const auto run = [&] (float scale, std::vector<float>& a, std::vector<float>& b)
        {
            auto filters = FilterForms::makeFilters (channels);
            a = noiseA;
            b = noiseB;
            for (auto* v : { &a, &b })
                for (auto& x : *v)
                    x *= scale;
            form.run (*filters, a.data(), b.data(), a.size());
        };

        std::vector<float> quietA, quietB, loudA, loudB;
        run (quietScale, quietA, quietB);
        run (loudScale, loudA, loudB);

        for (size_t i = 0; i < quietA.size(); ++i)
        {
            ASSERT_NEAR (quietA[i] / quietScale, loudA[i] / loudScale, 1.0e-3f) << "first signal, sample " << i;
            ASSERT_NEAR (quietB[i] / quietScale, loudB[i] / loudScale, 1.0e-3f) << "second signal, sample " << i;
        }
    };

    const FilterForms all;

    for (const auto& form : all.forms)
        check (form, 1);

    for (const auto& form : all.stereoForms)
        check (form, 2);
}

TEST (FilterPairs, TwoSampleStepsKeepTheirPrecisionAtLowCutoffs)
{
    // At a low cutoff the two-sample matrix is close to the identity; its entries rounded to
    // single precision would move the filter's poles. Noise through a low pass must come out
    // as the same recursion computed in double precision (with the filter's own coefficients)
    // gives it, to within 100 dB of the output's level, as the per-sample recursion does.
    struct Case { double rate; float hz; };
    const Case cases[] = { { 48000.0, 5.0f }, { 192000.0, 5.0f }, { 384000.0, 20.0f }, { 384000.0, 100.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.rate << " Hz");
        SaturatingMultiModeFilter pair;
        pair.setType (SaturatingMultiModeFilter::lowPass);
        pair.setFrequency (c.hz);
        pair.setQ (0.707f);
        pair.prepare (c.rate, 2);

        const auto input = whiteNoise ((size_t) c.rate, 41);
        auto left = input, right = input;
        SaturatingMultiModeFilter::processPairInTwoSampleSteps (pair, 0, left.data(), pair, 1, right.data(), input.size());

        const auto core = pair.getCore();
        const double g = core.g, dampingPlusG = core.dampingPlusG, norm = core.norm;
        double z1 = 0.0, z2 = 0.0, errorEnergy = 0.0, energy = 0.0;

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto y = juce::tesk::stateVariableStep ((double) input[i], g, dampingPlusG, norm, z1, z2).lowPass;
            errorEnergy += (left[i] - y) * (left[i] - y) + (right[i] - y) * (right[i] - y);
            energy += 2.0 * y * y;
        }

        EXPECT_LT (10.0 * std::log10 (errorEnergy / energy), -100.0);
    }
}

} // namespace filter_tests
