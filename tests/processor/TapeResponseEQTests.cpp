#include "ColourTestTools.h"
#include "FilterStateChecks.h"

#include "processor/TapeResponseEQ.h"
#include "support/BlockSplitComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tape_response_eq_tests
{

using namespace colour_test;

namespace
{
    constexpr double sampleRate = 48000.0;

    /** The worn tape's response at amount 1, band by band. */
    struct Band
    {
        Complex (*shape) (Complex, double, double);
        double frequency, q, gainDb;
    };

    const Band bands[] = {
        { lowShelf,  21.0,   0.707, -8.0 },
        { bell,      365.0,  0.16,   4.5 },
        { bell,      87.0,   5.6,   -1.0 },
        { bell,      158.0,  3.8,    3.0 },
        { bell,      9900.0, 3.2,  -16.5 },
        { highShelf, 7500.0, 0.27,   1.5 },
    };

    /** Analytic gain in dB of the six bands at an amount, with the trim of -5 dB per unit. */
    double expectedGainDb (double frequency, double amount)
    {
        Complex h = 1.0;

        for (const auto& band : bands)
            h *= band.shape (warped (frequency, band.frequency, sampleRate), band.q,
                             std::sqrt (std::pow (10.0, amount * band.gainDb / 20.0)));

        return toDecibels (std::abs (h)) - 5.0 * amount;
    }

    std::unique_ptr<TapeResponseEQ> makeEQ (float amount)
    {
        auto eq = std::make_unique<TapeResponseEQ>();
        eq->prepare (sampleRate);
        eq->setAmount (amount);
        eq->reset();
        return eq;
    }
}

TEST (TapeResponseEQ, GainsFollowTheWornResponseScaledByAmount)
{
    for (const float amount : { 1.0f, 0.5f, 0.1f })
    {
        for (const double frequency : { 30.0, 87.0, 158.0, 365.0, 1000.0, 5000.0, 9900.0, 16000.0 })
        {
            SCOPED_TRACE (testing::Message() << "amount " << amount << ", " << frequency << " Hz");
            auto eq = makeEQ (amount);
            const auto gain = sineGain ([&] (const auto& block) { eq->process (block); }, frequency, 0.1, sampleRate, 0.5, 2);
            EXPECT_NEAR (toDecibels (gain), expectedGainDb (frequency, amount), 0.05);
        }
    }
}

TEST (TapeResponseEQ, FullResponseAppliesFromConstruction)
{
    TapeResponseEQ eq;
    eq.prepare (sampleRate);
    EXPECT_EQ (eq.getAmount(), 1.0f);
    const auto gain = sineGain ([&] (const auto& block) { eq.process (block); }, 9900.0, 0.1, sampleRate, 0.2);
    EXPECT_NEAR (toDecibels (gain), expectedGainDb (9900.0, 1.0), 0.05);
}

TEST (TapeResponseEQ, AmountZeroLeavesTheSignalUntouched)
{
    auto eq = makeEQ (0.0f);
    Signal signal (2, 4800);
    signal.channels[0] = sine (9900.0, 0.5, sampleRate, 4800);
    signal.channels[1] = sine (87.0, 0.5, sampleRate, 4800);
    const auto input = signal.channels;
    signal.process ([&] (const auto& block) { eq->process (block); });
    EXPECT_EQ (signal.channels, input);
}

TEST (TapeResponseEQ, AmountsFarBeyondTheRangeStayFinite)
{
    // At amount 7 the deep notch would ask for a gain below -100 dB.
    auto eq = makeEQ (7.0f);
    const auto gain = sineGain ([&] (const auto& block) { eq->process (block); }, 9900.0, 0.1, sampleRate, 0.5);
    EXPECT_TRUE (std::isfinite (gain));
}

TEST (TapeResponseEQ, LongBlocksGiveWhatSampleBySampleProcessingGivesUpToRounding)
{
    // Steady bands run four samples per step and a block's last one to three samples one at a
    // time; blocks of one sample take only the single steps. The two differ by rounding alone,
    // at any block size and across a change of amount (the bands' weights then ramp and the
    // plain steps run until they settle).
    auto blocks = makeEQ (1.0f);
    auto samples = makeEQ (1.0f);
    juce::Random random (5);

    const auto difference = compareBlocksWithSingleSamples (
        *blocks, *samples, { 128, 333, 4, 1, 17, 4096, 2, 7, 64 },
        [&random] (size_t n, float* left, float* right)
        {
            for (size_t i = 0; i < n; ++i)
            {
                left[i] = 0.2f + 0.5f * (2.0f * random.nextFloat() - 1.0f);
                right[i] = 0.5f * std::sin (0.0115f * (float) i) + 0.05f * random.nextFloat();
            }
        },
        [&] (size_t n)
        {
            if (n == 4096)
                for (auto* eq : { blocks.get(), samples.get() })
                    eq->setAmount (0.7f);
        });

    EXPECT_LT (difference.worst, 1.0e-5 * difference.peak) << "peak " << difference.peak;
}

// The bands run four samples at a time where a block allows it and sample by sample for the
// rest; every form restarts a band whose state went non-finite and keeps small states as they
// are, as the bands' own forms do.
TEST (TapeResponseEQ, EveryFormRestartsANonFiniteStateAndKeepsSmallStates)
{
    const auto make = [] { return makeEQ (1.0f); };
    const auto process = [] (TapeResponseEQ& eq, juce::AudioBuffer<float>& buffer)
    {
        eq.process (juce::dsp::AudioBlock<float> (buffer));
    };

    for (const int blockSize : { 3, 64, 67 })
    {
        FilterStateChecks::expectABadSampleLeavesNoTrace (make, process, blockSize);
        FilterStateChecks::expectAQuietSignalToPassAsLinearlyAsALoudOne (make, process, blockSize);
    }
}

} // namespace tape_response_eq_tests
