// The preparation chain of impulse responses on in-memory audio files: decoding, channel
// fix, trimming, resampling, minimum phase and normalisation, and the embedded response.
#include "dsp/ConvolutionEngineFactory.h"
#include "dsp_library/ImpulseResponseWavs.h"

#include <DriftOwlResources.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace impulse_response_preparation_test
{

using namespace juce::tesk;

namespace
{
// Reads the block through a stream without copying it. A maxLength of 0 reads the whole file.
DecodedImpulseResponse decode (const juce::MemoryBlock& wav, int maxLength = 0)
{
    return loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (wav, false), maxLength);
}

// The squares are summed in double before the root is taken.
float rootSumOfSquares (const juce::AudioBuffer<float>& b, int channel)
{
    double e = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        e += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return (float) std::sqrt (e);
}
} // namespace

// Each row gives the file's channels and length, the length limit passed to the decoder, and the
// expected shape of the result.
TEST (ImpulseResponseDecoding, KeepsAtMostTwoChannelsAndMaxLengthSamples)
{
    struct Row { int channels, length, maxLength, expectedChannels, expectedLength; };
    const Row rows[] = {
        { 1, 500, 0, 1, 500 },    // whole file
        { 2, 500, 200, 2, 200 },  // limited
        { 2, 500, 900, 2, 500 },  // limit above the length
        { 3, 300, 0, 2, 300 },    // first two channels only
    };

    for (const auto& r : rows)
    {
        std::vector<std::vector<float>> channels;
        // Each channel gets its own impulse at sample 10 + c with amplitude 0.5, so a swapped or
        // shifted channel would fail the check.
        for (int c = 0; c < r.channels; ++c)
            channels.push_back (irtest::impulseAt (r.length, 10 + c, 0.5f));

        const auto decoded = decode (irtest::makeWav (channels, 48000.0), r.maxLength);
        ASSERT_TRUE (decoded.wasDecoded());
        EXPECT_EQ (decoded.sampleRate, 48000.0);
        EXPECT_EQ (decoded.buffer.getNumChannels(), r.expectedChannels);
        ASSERT_EQ (decoded.buffer.getNumSamples(), r.expectedLength);
        for (int c = 0; c < r.expectedChannels; ++c)
            EXPECT_NEAR (decoded.buffer.getSample (c, 10 + c), 0.5f, 1e-6f);
    }
}

// Bytes that no reader accepts decode to an empty buffer with no channels.
TEST (ImpulseResponseDecoding, BytesNoFormatReadsAreReportedAndBecomeAUnitImpulse)
{
    const char garbage[] = "this is not an audio file at all, just bytes";
    // The length includes the string's terminating null byte.
    auto decoded = loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (garbage, sizeof (garbage), false), 0);
    EXPECT_FALSE (decoded.wasDecoded());
    EXPECT_EQ (decoded.buffer.getNumChannels(), 0);

    // The channel fix turns a buffer with no channels into a one-sample unit impulse.
    const auto fixed = fixNumChannels (decoded.buffer);
    ASSERT_EQ (fixed.getNumChannels(), 1);
    ASSERT_EQ (fixed.getNumSamples(), 1);
    EXPECT_EQ (fixed.getSample (0, 0), 1.0f);
}

// The threshold is -80 dB, a linear magnitude of 1e-4. Samples at exactly 1e-4 count as
// significant, so the kept span runs from the first to the last of them across all channels. For
// left 100..200 and right 50..150 the span is 50..200, or 151 samples.
TEST (ImpulseResponseTrim, RemovesSilenceBelowMinus80dBCommonToAllChannels)
{
    struct Row { int leftFirst, leftLast, rightFirst, rightLast, expectedStart, expectedLength; };
    const Row rows[] = {
        { 60, 702, 60, 702, 60, 643 },
        { 100, 200, 50, 150, 50, 151 }, // the union of the channels' spans
        { 0, 799, 0, 799, 0, 800 },     // nothing to trim
        { 5, 5, 5, 5, 5, 1 },           // one significant sample
    };

    for (const auto& r : rows)
    {
        juce::AudioBuffer<float> b (2, 800);
        b.clear();
        for (int i = 0; i < 800; ++i)
        {
            // The background alternates sign at 0.9e-4, so trimming must go by magnitude.
            b.setSample (0, i, 0.9e-4f * (i % 2 == 0 ? 1.0f : -1.0f)); // just below the threshold
            b.setSample (1, i, -0.5e-4f);
        }
        b.setSample (0, r.leftFirst, 1.0e-4f);
        b.setSample (0, r.leftLast, -0.3f);
        b.setSample (1, r.rightFirst, 0.2f);
        b.setSample (1, r.rightLast, 1.0e-4f);
        // A marker placed at the span's middle shows that the output starts at expectedStart.
        b.setSample (0, r.expectedStart + r.expectedLength / 2, 0.7f);

        const auto t = trimImpulseResponse (b);
        ASSERT_EQ (t.getNumSamples(), r.expectedLength) << r.leftFirst << "," << r.rightFirst;
        EXPECT_EQ (t.getSample (0, r.expectedLength / 2), 0.7f);
    }

    // A silent buffer keeps its channels and shrinks to a single zero sample.
    juce::AudioBuffer<float> silent (2, 300);
    silent.clear();
    const auto t = trimImpulseResponse (silent);
    EXPECT_EQ (t.getNumChannels(), 2);
    EXPECT_EQ (t.getNumSamples(), 1);
    EXPECT_EQ (t.getMagnitude (0, 1), 0.0f);
}

// The new length is length·target/source rounded to nearest. 643 samples going to 48 kHz gives
// 699.86, which becomes 700.
TEST (ImpulseResponseResampling, LengthFollowsTheRateRatio)
{
    struct Row { int length; double source, target; int expected; };
    const Row rows[] = {
        { 643, 44100.0, 44100.0, 643 },
        { 643, 44100.0, 48000.0, 700 },   // 699.86
        { 643, 44100.0, 96000.0, 1400 },  // 1399.73
        { 643, 44100.0, 192000.0, 2799 }, // 2799.46
        { 643, 44100.0, 22050.0, 322 },   // 321.5, halves to even
        { 1, 96000.0, 44100.0, 1 },       // never below one sample
        { 1, 0.0, 44100.0, 0 },           // a failed decode: no samples at all
    };

    for (const auto& r : rows)
    {
        juce::AudioBuffer<float> b (2, r.length);
        b.clear();
        b.setSample (0, 0, 1.0f);
        const auto out = resampleImpulseResponse (b, r.source, r.target);
        EXPECT_EQ (out.getNumSamples(), r.expected) << r.source << " -> " << r.target;
        EXPECT_EQ (out.getNumChannels(), 2);
    }
}

// 4410 samples at 44.1 kHz hold 100 cycles. At 96 kHz the 8000 samples counted should cross zero
// rising about 8000·1000/96000 ≈ 83.3 times.
TEST (ImpulseResponseResampling, ASineKeepsItsFrequencyInHertz)
{
    const double source = 44100.0, target = 96000.0, frequency = 1000.0;
    juce::AudioBuffer<float> b (1, 4410);
    for (int i = 0; i < b.getNumSamples(); ++i)
        b.setSample (0, i, (float) std::sin (2.0 * M_PI * frequency * i / source));

    const auto out = resampleImpulseResponse (b, source, target);
    int crossings = 0;
    for (int i = 1000; i < 9000; ++i)
        if (out.getSample (0, i - 1) < 0.0f && out.getSample (0, i) >= 0.0f)
            ++crossings;
    EXPECT_NEAR (crossings, 8000.0 * frequency / target, 1.0);
}

// The gain of the response at a frequency is evaluated by summing its samples against a complex
// exponential.
TEST (ImpulseResponseResampling, AResponseKeepsItsGainInHertzAndNothingFoldsIntoTheBand)
{
    // A flat response (an impulse with silence around it) resampled and scaled by the rate
    // ratio stays flat in the band both rates carry; a tone above the new Nyquist frequency
    // is removed instead of folding back into the band.
    constexpr double source = 44100.0;
    const auto gainDb = [] (const juce::AudioBuffer<float>& b, double hz, double rate)
    {
        std::complex<double> sum;
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (0, i) * std::polar (1.0, -2.0 * M_PI * hz * i / rate);
        return 20.0 * std::log10 (std::abs (sum));
    };

    for (const auto target : { 8000.0, 11025.0, 22050.0, 32000.0, 48000.0, 96000.0, 384000.0 })
    {
        juce::AudioBuffer<float> impulse (1, 600);
        impulse.clear();
        impulse.setSample (0, 300, 1.0f);
        auto out = resampleImpulseResponse (impulse, source, target);
        // Resampling an impulse to a rate r times higher scales the sum of its samples by about r.
        // The gain source/target undoes that, bringing the passband to 0 dB.
        out.applyGain ((float) (source / target));

        for (const auto hz : { 100.0, 1000.0, 0.3 * std::min (source, target) })
            EXPECT_NEAR (gainDb (out, hz, target), 0.0, 0.05) << hz << " Hz at " << target;

        if (target < source)
        {
            // The tone sits halfway between the two Nyquist frequencies. Going to 8 kHz that is
            // 0.5·(4000 + 22050) = 13025 Hz.
            const auto hz = 0.5 * (0.5 * target + 0.5 * source);    // between the two Nyquists
            juce::AudioBuffer<float> tone (1, 4410);
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (0, i, (float) std::sin (2.0 * M_PI * hz * i / source));

            const auto folded = resampleImpulseResponse (tone, source, target);
            const auto middle = folded.getNumSamples() / 4;
            // The RMS is taken over the middle half of the output. An unfiltered sine would
            // measure about 0.707 there.
            EXPECT_LT (folded.getRMSLevel (0, middle, 2 * middle), 0.01f) << hz << " Hz into " << target;
        }
    }
}

// A delayed impulse has a flat magnitude, so its minimum-phase form keeps the amplitude 0.8 but
// moves it to sample 0. Every other sample stays below 1e-3.
TEST (ImpulseResponseMinimumPhase, ADelayedImpulseBecomesAnImpulseAtTheStart)
{
    // One work area is reused across all four delays.
    MinimumPhaseWorkArea work;
    for (int delay : { 0, 1, 17, 300 })
    {
        juce::AudioBuffer<float> b (1, 643);
        b.clear();
        b.setSample (0, delay, 0.8f);
        makeMinimumPhase (b, work);

        ASSERT_EQ (b.getNumSamples(), 643);
        EXPECT_NEAR (b.getSample (0, 0), 0.8f, 1e-3f) << "delay " << delay;
        float rest = 0.0f;
        for (int i = 1; i < 643; ++i)
            rest = std::max (rest, std::abs (b.getSample (0, i)));
        EXPECT_LT (rest, 1e-3f) << "delay " << delay;
    }
    // The work area's transform is expected to have 65536 points after these 643-sample responses.
    EXPECT_EQ (work.fft->getSize(), 65536);
}

TEST (ImpulseResponseMinimumPhase, AMaximumPhasePairIsReversed)
{
    // 0.5 + z^-1 has its zero outside the unit circle; its minimum-phase twin is 1 + 0.5 z^-1.
    MinimumPhaseWorkArea work;
    juce::AudioBuffer<float> b (2, 8);
    b.clear();
    for (int c = 0; c < 2; ++c)
    {
        b.setSample (c, 0, 0.5f);
        b.setSample (c, 1, 1.0f);
    }
    // Both channels are processed, and each must be reversed on its own.
    makeMinimumPhase (b, work);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (b.getSample (c, 0), 1.0f, 2e-3f);
        EXPECT_NEAR (b.getSample (c, 1), 0.5f, 2e-3f);
        EXPECT_NEAR (b.getSample (c, 2), 0.0f, 2e-3f);
    }
}

// Channel 0, with amplitude 0.3 against 0.1, is the louder one. Both channels get the same gain,
// so their ratio of root sums of squares is kept.
TEST (ImpulseResponseNormalisation, TheLoudestChannelEndsWithARootSumOfSquaresOfOneEighth)
{
    juce::AudioBuffer<float> b (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        b.setSample (0, i, 0.3f * std::sin ((float) i));
        b.setSample (1, i, 0.1f * std::cos ((float) i));
    }
    const float ratio = rootSumOfSquares (b, 1) / rootSumOfSquares (b, 0);
    normaliseImpulseResponse (b);
    EXPECT_NEAR (rootSumOfSquares (b, 0), 0.125f, 1e-5f);
    EXPECT_NEAR (rootSumOfSquares (b, 1), 0.125f * ratio, 1e-5f);

    juce::AudioBuffer<float> faint (1, 4);
    faint.clear();
    faint.setSample (0, 0, 1e-5f); // energy 1e-10, below the floor: left alone
    normaliseImpulseResponse (faint);
    EXPECT_EQ (faint.getSample (0, 0), 1e-5f);
}

// The head size is the next power of two at or above the request, but at least 64. Zero and
// negative requests give 0.
TEST (ConvolutionEngineFactory, HeadSizeIsAPowerOfTwoOfAtLeast64OrNone)
{
    // A request of 65 rounds up to 128, and 2049 to 4096.
    const std::pair<int, int> rows[] = { { 1, 64 }, { 64, 64 }, { 65, 128 }, { 2048, 2048 }, { 2049, 4096 }, { 0, 0 }, { -3, 0 } };
    for (auto [request, expected] : rows)
        EXPECT_EQ (ConvolutionEngineFactory::headSizeFor (request), expected) << request;
}

TEST (EmbeddedHeadResponse, DecodesAsStereo24BitAt44100AndTrimsTo643Samples)
{
    // The resource is expected to be 6236 bytes long.
    ASSERT_EQ (DriftOwlResources::Head1_FrequencyResponse_wavSize, 6236);
    // The limit of 441000 samples is far above the file's 799, so the whole response is read.
    auto decoded = loadStreamToBuffer (std::make_unique<juce::MemoryInputStream> (
                                           DriftOwlResources::Head1_FrequencyResponse_wav,
                                           (size_t) DriftOwlResources::Head1_FrequencyResponse_wavSize, false),
                                       441000);
    ASSERT_TRUE (decoded.wasDecoded());
    EXPECT_EQ (decoded.sampleRate, 44100.0);
    EXPECT_EQ (decoded.buffer.getNumChannels(), 2);
    EXPECT_EQ (decoded.buffer.getNumSamples(), 799);

    // The channel fix runs first, so trimming sees the buffer that fixNumChannels returns.
    auto trimmed = trimImpulseResponse (fixNumChannels (decoded.buffer));
    EXPECT_EQ (trimmed.getNumSamples(), 643);

    // The head's character survives preparation: a bump near 100 Hz over the mids, a
    // roll-off at the lowest frequencies and a gap loss at the top.
    MinimumPhaseWorkArea work;
    makeMinimumPhase (trimmed, work);
    normaliseImpulseResponse (trimmed);
    // The gain at a frequency is read from channel 0 only, at the file's rate of 44.1 kHz.
    auto gainDb = [&trimmed] (double f)
    {
        std::complex<double> sum;
        for (int i = 0; i < trimmed.getNumSamples(); ++i)
            sum += (double) trimmed.getSample (0, i) * std::polar (1.0, -2.0 * M_PI * f * i / 44100.0);
        return 20.0 * std::log10 (std::abs (sum));
    };
    // Each spectral feature is measured relative to the gain at 1 kHz.
    const double mid = gainDb (1000.0);
    EXPECT_GT (gainDb (100.0) - mid, 2.0);
    EXPECT_LT (gainDb (230.0) - mid, 0.0);
    EXPECT_LT (gainDb (30.0) - mid, -4.0);
    EXPECT_LT (gainDb (20000.0) - mid, -6.0);
    EXPECT_NEAR (gainDb (5000.0) - mid, 0.0, 1.5);
}

} // namespace impulse_response_preparation_test
