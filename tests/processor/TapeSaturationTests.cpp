#include "ColourTestTools.h"

#include "dsp/WideVectors.h"
#include "processor/TapeSaturation.h"
#include "support/BlockSplitComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace tape_saturation_tests
{

using namespace colour_test;

namespace
{
    constexpr double smallSignalGain = 1.0897978;   // slope of the curve at 0

    std::unique_ptr<TapeSaturation> makeSaturation (double sampleRate, bool highQuality)
    {
        // Set before the preparation, the quality is in force from the first sample; a later
        // change moves there gradually.
        auto saturation = std::make_unique<TapeSaturation>();
        saturation->highQuality = highQuality;
        saturation->prepare (sampleRate, 512);
        return saturation;
    }

    struct CurvePoint
    {
        float x;
        double value;
        double slope;
    };

    // Values of the rational curve worked out in double precision.
    const CurvePoint curvePoints[] = {
        { -2.0f, -0.69972283, 0.0066092 },
        { -1.0f, -0.63890205, 0.19267717 },
        { -0.5f, -0.44852357, 0.62556039 },
        { -0.1f, -0.10712386, 1.0460364 },
        {  0.0f,  0.0,        1.0897978 },
        {  0.1f,  0.10942653, 1.0914950 },
        {  0.5f,  0.49197640, 0.75308722 },
        {  1.0f,  0.73143312, 0.25372029 },
        {  2.0f,  0.81319417, 0.0092569 },
    };
}

TEST (TapeSaturation, CurveHasItsValuesAndSlopesAcrossTheInputRange)
{
    for (const auto& point : curvePoints)
    {
        SCOPED_TRACE (point.x);
        EXPECT_NEAR (TapeSaturation::saturationCurve (point.x), point.value, 2.0e-6);

        const auto h = 1.0e-3f;
        const auto slope = (TapeSaturation::saturationCurve (point.x + h) - TapeSaturation::saturationCurve (point.x - h)) / (2.0f * h);
        EXPECT_NEAR (slope, point.slope, 1.0e-3);
    }
}

TEST (TapeSaturation, CurveIsHeldBeyondSixWithoutAJump)
{
    EXPECT_FLOAT_EQ (TapeSaturation::saturationCurve (6.0f), 0.8155334f);
    EXPECT_FLOAT_EQ (TapeSaturation::saturationCurve (-6.0f), -0.7014933f);
    EXPECT_NEAR (TapeSaturation::saturationCurve (5.9999f), 0.8155334f, 1.0e-6);
    EXPECT_NEAR (TapeSaturation::saturationCurve (-5.9999f), -0.7014933f, 1.0e-6);
    EXPECT_FLOAT_EQ (TapeSaturation::saturationCurve (1000.0f), 0.8155334f);
    EXPECT_FLOAT_EQ (TapeSaturation::saturationCurve (-1000.0f), -0.7014933f);
}

TEST (TapeSaturation, SaturatingInPlaceGivesTheCurvesValuesBitForBit)
{
    // A dense sweep over and beyond the curve's range, the held ends and the floats right
    // next to them, zeros and a NaN; odd lengths and offsets exercise the runs and their tails,
    // eight samples at a time where the processor has AVX and four at a time.
    std::vector<float> input;

    for (int i = -8000; i <= 8000; ++i)
        input.push_back ((float) i * 0.001f);

    for (const auto edge : { 6.0f, -6.0f })
        for (const auto towards : { 0.0f, 100.0f })
            input.push_back (std::nextafter (edge, towards));

    for (const auto x : { 0.0f, -0.0f, 1.0e30f, -1.0e30f, 1.0e-30f, std::numeric_limits<float>::quiet_NaN() })
        input.push_back (x);

    for (const bool wide : { true, false })
    {
        for (const size_t offset : { 0, 1, 3 })
        {
            for (const size_t length : { input.size() - offset, (size_t) 1, (size_t) 3, (size_t) 7, (size_t) 13 })
            {
                SCOPED_TRACE (testing::Message() << "offset " << offset << ", length " << length << (wide ? "" : ", four lanes"));
                std::vector<float> output (input.begin() + (long) offset, input.begin() + (long) (offset + length));
                juce::tesk::WideVectors::setEnabled (wide);
                TapeSaturation::saturate (output.data(), output.size());
                juce::tesk::WideVectors::setEnabled (true);

                for (size_t i = 0; i < length; ++i)
                {
                    const auto expected = TapeSaturation::saturationCurve (input[offset + i]);

                    if (std::isnan (expected))
                        ASSERT_TRUE (std::isnan (output[i]));
                    else
                        ASSERT_EQ (std::memcmp (&output[i], &expected, sizeof (float)), 0) << "x = " << input[offset + i];
                }
            }
        }
    }
}

TEST (TapeSaturation, StereoBlocksGiveBitForBitWhatEachChannelGivesAlone)
{
    // Stereo blocks take a path that works on both channels at once; a mono block goes
    // through the filters' own processing. The channels are independent, so a stereo stage
    // must give each channel exactly what a stage of its own gives it, at any block size and
    // with the state carried from block to block, with HQ on and off.
    for (const bool highQuality : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "HQ " << highQuality);
        auto stereo = makeSaturation (48000.0, highQuality);
        auto leftAlone = makeSaturation (48000.0, highQuality);
        auto rightAlone = makeSaturation (48000.0, highQuality);

        juce::Random random (7);
        const std::vector<size_t> sizes { 1, 2, 64, 333, 3, 128, 17, 512 };
        size_t mismatches = 0;

        for (int pass = 0; pass < 3; ++pass)
        {
            for (const auto n : sizes)
            {
                // Loud enough to drive the curve hard, with an offset for the dc blocker.
                std::vector<float> left (n), right (n);

                for (size_t i = 0; i < n; ++i)
                {
                    left[i] = 0.3f + 6.0f * (2.0f * random.nextFloat() - 1.0f);
                    right[i] = 0.02f * (2.0f * random.nextFloat() - 1.0f);
                }

                auto soloLeft = left, soloRight = right;
                float* both[] { left.data(), right.data() };
                float* one[] { soloLeft.data() };
                float* other[] { soloRight.data() };
                stereo->process (juce::dsp::AudioBlock<float> (both, 2, n));
                leftAlone->process (juce::dsp::AudioBlock<float> (one, 1, n));
                rightAlone->process (juce::dsp::AudioBlock<float> (other, 1, n));

                for (size_t i = 0; i < n; ++i)
                    mismatches += (std::memcmp (&left[i], &soloLeft[i], sizeof (float)) != 0 ? 1 : 0)
                                + (std::memcmp (&right[i], &soloRight[i], sizeof (float)) != 0 ? 1 : 0);
            }

            // A reset in between must clear the same state on both paths.
            if (pass == 1)
                for (auto* stage : { stereo.get(), leftAlone.get(), rightAlone.get() })
                    stage->reset();
        }

        EXPECT_EQ (mismatches, 0u);
    }
}

TEST (TapeSaturation, LongBlocksGiveWhatSampleBySampleProcessingGivesUpToRounding)
{
    // A block runs the filters around the curve four samples per step and its last one to
    // three samples one at a time; blocks of one sample take only the single steps. The two
    // differ by rounding alone, at any block size, with the state carried between the two
    // kinds of step, while the curve is driven hard and the dc blocker has an offset to
    // remove; with HQ off and on.
    for (const bool highQuality : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "HQ " << highQuality);
        auto blocks = makeSaturation (48000.0, highQuality);
        auto samples = makeSaturation (48000.0, highQuality);
        juce::Random random (11);

        const auto difference = compareBlocksWithSingleSamples (
            *blocks, *samples, { 64, 333, 4, 1, 17, 512, 2, 509, 7 },
            [&random] (size_t n, float* left, float* right)
            {
                for (size_t i = 0; i < n; ++i)
                {
                    left[i] = 0.3f + 4.0f * (2.0f * random.nextFloat() - 1.0f);
                    right[i] = 0.5f * std::sin (0.01f * (float) i) + 0.01f * random.nextFloat();
                }
            });

        EXPECT_LT (difference.worst, 1.0e-5 * difference.peak) << "peak " << difference.peak;
    }
}

TEST (TapeSaturation, SmallSignalsPassWithTheCurvesSlopeAtEveryFrequencyAndQuality)
{
    for (const bool highQuality : { false, true })
    {
        for (const double frequency : { 100.0, 1000.0, 5000.0, 15000.0 })
        {
            SCOPED_TRACE (testing::Message() << "HQ " << highQuality << ", " << frequency << " Hz");
            auto saturation = makeSaturation (48000.0, highQuality);
            const auto gain = sineGain ([&] (const auto& block) { saturation->process (block); },
                                        frequency, 0.001, 48000.0, 0.5, 2);
            EXPECT_NEAR (gain, smallSignalGain, 0.005 * smallSignalGain);
        }
    }
}

TEST (TapeSaturation, ConstantOffsetIsRemoved)
{
    auto saturation = makeSaturation (48000.0, false);
    Signal signal (2, 96000);

    for (auto& channel : signal.channels)
        std::fill (channel.begin(), channel.end(), 0.05f);

    signal.process ([&] (const auto& block) { saturation->process (block); });

    for (const auto& channel : signal.channels)
        EXPECT_LT (std::abs (channel.back()), 1.0e-4);
}

TEST (TapeSaturation, LowFrequenciesSaturateBeforeHighOnes)
{
    // At the same level a bass tone is squashed while a treble tone still passes linearly.
    const auto gainAt = [] (double frequency)
    {
        auto saturation = makeSaturation (48000.0, true);
        return sineGain ([&] (const auto& block) { saturation->process (block); }, frequency, 2.0, 48000.0, 0.3, 2);
    };

    EXPECT_LT (gainAt (100.0), 0.8 * smallSignalGain);
    EXPECT_NEAR (gainAt (5000.0), smallSignalGain, 0.01 * smallSignalGain);
}

namespace
{
    /** Power of the alias products of a 9 kHz tone at 48 kHz relative to the tone, in dB.
        The tone falls on an FFT bin, so every harmonic and every alias does too: all land on
        multiples of 3 kHz, and only 9 and 18 kHz are true harmonics below half the rate. */
    double aliasLevelDb (bool highQuality)
    {
        constexpr int order = 12;
        constexpr size_t fftSize = 1 << order;
        constexpr double sampleRate = 48000.0;
        constexpr double frequency = 9000.0;              // bin 768
        constexpr size_t binStep = 256;                   // 3 kHz
        const size_t settle = 24000;

        auto saturation = makeSaturation (sampleRate, highQuality);
        Signal signal (2, settle + fftSize);
        signal.channels[0] = sine (frequency, 40.0, sampleRate, signal.size());
        signal.channels[1] = signal.channels[0];
        signal.process ([&] (const auto& block) { saturation->process (block); });

        std::vector<float> data (2 * fftSize, 0.0f);
        std::copy (signal.channels[0].begin() + (long) settle, signal.channels[0].end(), data.begin());
        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data());

        const auto power = [&] (size_t bin) { return static_cast<double> (data[bin]) * data[bin]; };
        double aliases = 0.0;

        for (size_t bin = binStep; bin < fftSize / 2; bin += binStep)
            if (bin != 768 && bin != 1536)
                aliases += power (bin);

        return 10.0 * std::log10 (aliases / power (768));
    }
}

TEST (TapeSaturation, HighQualityAliasesLessThanTheBaseRate)
{
    const auto plain = aliasLevelDb (false);
    const auto oversampled = aliasLevelDb (true);
    RecordProperty ("aliasesPlainDb", std::to_string (plain));
    RecordProperty ("aliasesHighQualityDb", std::to_string (oversampled));

    EXPECT_GT (plain, -60.0);                 // the drive really does alias at the base rate
    EXPECT_LT (oversampled, plain - 20.0);
}

namespace
{
    struct LatencyCase
    {
        double sampleRate;
        bool highQuality;
        size_t factor;
        double latency;
    };

    const LatencyCase latencyCases[] = {
        { 44100.0,  true,  4, 38.0 },
        { 48000.0,  true,  4, 38.0 },
        { 48000.0,  false, 1, 0.0 },
        { 88200.0,  true,  2, 31.0 },
        { 96000.0,  true,  2, 31.0 },
        { 96000.0,  false, 1, 0.0 },
        { 32000.0,  true,  1, 0.0 },
        { 192000.0, true,  1, 0.0 },
    };

    size_t peakIndex (const std::vector<float>& x)
    {
        return static_cast<size_t> (std::distance (x.begin(), std::max_element (x.begin(), x.end(),
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); })));
    }
}

TEST (TapeSaturation, ActiveOversamplerFollowsTheRateAndItsLatencyIsTheSignalsDelay)
{
    for (const auto& c : latencyCases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, HQ " << c.highQuality);
        auto saturation = makeSaturation (c.sampleRate, c.highQuality);
        auto* oversampler = saturation->getActiveOversampler();
        ASSERT_NE (oversampler, nullptr);
        EXPECT_EQ (oversampler->getOversamplingFactor(), c.factor);
        const auto latency = static_cast<double> (oversampler->getLatencyInSamples());
        EXPECT_NEAR (latency, c.latency, 1.0e-4);

        // A small impulse comes out where the reported latency says, compared with the same
        // stage without oversampling.
        const auto impulsePeak = [&] (bool highQuality)
        {
            auto stage = makeSaturation (c.sampleRate, highQuality);
            Signal signal (2, 1024);
            signal.channels[0][100] = 0.001f;
            signal.process ([&] (const auto& block) { stage->process (block); });
            return static_cast<double> (peakIndex (signal.channels[0]));
        };

        EXPECT_NEAR (impulsePeak (c.highQuality) - impulsePeak (false), latency, 0.5 + 1.0e-3);
    }
}

TEST (TapeSaturation, SwitchingHighQualityBackOnDoesNotReplayOldSignal)
{
    auto saturation = makeSaturation (48000.0, true);
    const auto run = [&] (Signal& signal) { signal.process ([&] (const auto& block) { saturation->process (block); }); };

    Signal loud (2, 4800);
    loud.channels[0] = sine (9000.0, 20.0, 48000.0, 4800);
    loud.channels[1] = loud.channels[0];
    run (loud);

    // A second of silence at the base rate lets the filters around the curve fall silent.
    saturation->highQuality = false;
    Signal silence (2, 48000);
    run (silence);

    saturation->highQuality = true;
    Signal after (2, 4800);
    run (after);

    for (const auto& channel : after.channels)
        for (const auto x : channel)
            ASSERT_LT (std::abs (x), 1.0e-4f);
}

namespace
{
    struct HarmonicRatios { double second, third; };   // dB below the fundamental

    /** The saturation curve in double precision. */
    double curve (double x)
    {
        if (x >= 6.0) return 0.8155334;
        if (x <= -6.0) return -0.7014933;
        const auto n = ((((0.002480542 - 0.001198609 * x) * x - 0.17196216) * x + 0.073829725) * x - 1.0997399) * x + 0.099113256;
        const auto d = ((((7.55892e-5 * x - 0.030292276) * x + 0.013025492) * x - 0.81875485) * x + 0.10031) * x - 1.0;
        return n / d + 0.099113256;
    }

    /** The stage worked out for one sine, from its description: x 0.125, the pre-emphasis tilt
        (1 kHz, -17.5 dB, Q 0.3), the curve (its harmonics by a Fourier sum over one period), x 4,
        the de-emphasis tilt (+17.5 dB), the 5 Hz high-pass and x 2, as analog prototypes through
        the prewarped bilinear transform. */
    HarmonicRatios modelHarmonics (double frequency, double amplitude, double sampleRate)
    {
        const auto preA = std::sqrt (std::pow (10.0, -0.875));
        const auto deA = std::sqrt (std::pow (10.0, 17.5 / 20.0));
        const auto atCurve = amplitude * 0.125 * std::abs (tilt (warped (frequency, 1000.0, sampleRate), 0.3, preA));

        const auto after = [&] (int harmonic)
        {
            const auto f = harmonic * frequency;
            const auto s = warped (f, 5.0, sampleRate);
            const auto highPass = s * s / (s * s + s * std::sqrt (2.0) + 1.0);
            return 8.0 * std::abs (tilt (warped (f, 1000.0, sampleRate), 0.3, deA) * highPass);
        };

        constexpr int points = 4096;
        Complex sums[4] {};

        for (int n = 0; n < points; ++n)
        {
            const auto theta = 2.0 * pi * n / points;
            const auto y = curve (atCurve * std::sin (theta));

            for (int k = 1; k <= 3; ++k)
                sums[k] += y * std::polar (1.0, -k * theta);
        }

        const auto level = [&] (int k) { return std::abs (sums[k]) * after (k); };
        return { toDecibels (level (2) / level (1)), toDecibels (level (3) / level (1)) };
    }

    HarmonicRatios measuredHarmonics (double frequency, double amplitude, double sampleRate, bool highQuality)
    {
        auto saturation = makeSaturation (sampleRate, highQuality);
        const auto settle = (size_t) (0.5 * sampleRate);
        Signal signal (1, settle + (size_t) (0.4 * sampleRate));
        signal.channels[0] = sine (frequency, amplitude, sampleRate, signal.size());
        signal.process ([&] (const auto& block) { saturation->process (block); });

        // Over a whole number of the tone's periods (the test tones' periods are whole numbers
        // of samples), so that no component leaks into another's measure.
        const auto length = (size_t) std::llround (std::floor (0.4 * frequency) * sampleRate / frequency);
        const auto level = [&] (int k)
        {
            Complex sum;
            for (size_t i = 0; i < length; ++i)
                sum += (double) signal.channels[0][settle + i] * std::polar (1.0, -2.0 * pi * k * frequency * (double) i / sampleRate);
            return std::abs (sum);
        };
        return { toDecibels (level (2) / level (1)), toDecibels (level (3) / level (1)) };
    }
}

TEST (TapeSaturation, HarmonicsFollowTheEmphasisCurveDeEmphasisModelAcrossFrequenciesAndLevels)
{
    // The stage follows the model within a few hundredths of a dB; harmonics more than 90 dB
    // down approach what the single-precision stage resolves, so there only their smallness
    // is checked.
    constexpr double resolvedDb = -90.0;

    for (const bool highQuality : { false, true })
        for (const double frequency : { 50.0, 200.0, 1000.0, 3000.0 })
            for (const double amplitude : { 0.1, 0.5, 1.0, 2.0 })
            {
                SCOPED_TRACE (testing::Message() << "HQ " << highQuality << ", " << frequency << " Hz, amplitude " << amplitude);
                const auto model = modelHarmonics (frequency, amplitude, 48000.0);
                const auto stage = measuredHarmonics (frequency, amplitude, 48000.0, highQuality);

                for (const auto& [name, expected, measured] : { std::tuple { "H2/H1", model.second, stage.second },
                                                                 std::tuple { "H3/H1", model.third, stage.third } })
                {
                    if (expected > resolvedDb)
                        EXPECT_NEAR (measured, expected, 0.1) << name;
                    else
                        EXPECT_LT (measured, resolvedDb + 6.0) << name << " (model " << expected << " dB)";
                }
            }
}

TEST (TapeSaturation, SwitchingQualityLinesThePathsUpWithoutABend)
{
    // A 220 Hz tone through a stage that switches HQ on at 0.5 s and off at 1.5 s, at a rate
    // with a 4x and one with a 2x oversampler. Around each switch nothing bends the output
    // more than the tone itself does; half a second into the oversampled stretch the output
    // is that of a stage oversampling from the start, lined up in time.
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto at = [rate] (double seconds) { return static_cast<size_t> (seconds * rate); };
        auto switching = makeSaturation (rate, false);
        auto oversampling = makeSaturation (rate, true);

        Signal tone (2, at (2.5));
        tone.channels[0] = sine (220.0, 0.5, rate, tone.size());
        tone.channels[1] = tone.channels[0];
        auto reference = tone;

        size_t done = 0;
        tone.process ([&] (const auto& block)
        {
            switching->highQuality = done >= at (0.5) && done < at (1.5);
            switching->process (block);
            done += block.getNumSamples();
        });
        reference.process ([&] (const auto& block) { oversampling->process (block); });

        const auto& out = tone.channels[0];
        const auto largestBend = [&] (size_t start, size_t end)
        {
            double largest = 0.0;
            for (auto i = start + 1; i + 1 < end; ++i)
                largest = std::max (largest, (double) std::abs (out[i + 1] - 2.0f * out[i] + out[i - 1]));
            return largest;
        };

        const auto own = largestBend (at (0.2), at (0.5));
        EXPECT_LT (largestBend (at (0.5), at (0.8)), 1.05 * own);
        EXPECT_LT (largestBend (at (1.5), at (1.8)), 1.05 * own);

        for (auto i = at (1.0); i < at (1.5); ++i)
            ASSERT_NEAR (out[i], reference.channels[0][i], 1.0e-4f) << i;
    }
}

} // namespace tape_saturation_tests
