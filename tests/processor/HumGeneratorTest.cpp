#include "processor/EngineTestSignals.h"
#include "processor/HumGenerator.h"

#include <gtest/gtest.h>

#include <memory>

namespace hum_generator_test
{

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** Runs the generator on silent blocks and returns channel 0. */
    std::vector<float> runHum (HumGenerator& hum, int numSamples, bool signalPresent, int blockSize = 512)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (1, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = std::min (blockSize, numSamples - done);
            buffer.setSize (1, n, false, false, true);
            buffer.clear();
            hum.process (buffer, signalPresent, 1);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    struct MainsCase
    {
        bool sixtyHertz;
        double frequency;
        float level;
    };

    class HumSpectrum : public ::testing::TestWithParam<MainsCase> {};
}

// The sample rate is 1024 times the mains frequency, so every harmonic falls on an FFT bin.
TEST_P (HumSpectrum, IsAFilteredSquareWaveAtTheMainsFrequencyAndLevel)
{
    const auto param = GetParam();
    const double sampleRate = 1024.0 * param.frequency;

    HumGenerator hum;
    hum.setSixtyHertz (param.sixtyHertz);
    hum.setAutoMute (false);
    hum.setLevel (param.level);
    hum.prepare (sampleRate, 512);

    constexpr int order = 16;
    const auto settled = runHum (hum, (int) (0.5 * sampleRate), false);
    const auto signal = runHum (hum, 1 << order, false);
    const auto amplitude = EngineTestSignals::spectrum (signal, order);

    constexpr int fundamentalBin = (1 << order) / 1024;
    const auto loudest = std::max_element (amplitude.begin() + 1, amplitude.end()) - amplitude.begin();
    EXPECT_EQ (loudest, fundamentalBin);

    // An odd harmonic k of a square wave of height L has amplitude 4 L / (pi k); the 350 Hz
    // low-pass then shapes it.
    for (int k : { 1, 3, 5, 7 })
    {
        const double f = k * param.frequency;
        const double expected = param.level * 4.0 / (pi * k) * EngineTestSignals::butterworthLowPass (f, 350.0, sampleRate);
        EXPECT_NEAR (amplitude[(size_t) (k * fundamentalBin)], expected, (k == 1 ? 0.005 : 0.03) * expected) << "harmonic " << k;
    }

    // 50 % duty: no even harmonics to speak of.
    for (int k : { 2, 4 })
        EXPECT_LT (amplitude[(size_t) (k * fundamentalBin)], 0.01 * amplitude[(size_t) fundamentalBin]) << "harmonic " << k;
}

INSTANTIATE_TEST_SUITE_P (MainsFrequencies, HumSpectrum,
                          ::testing::Values (MainsCase { false, 50.0, 1.0f },
                                             MainsCase { true, 60.0, 1.0f },
                                             MainsCase { false, 50.0, 0.01f },
                                             MainsCase { true, 60.0, 0.1f }));

TEST (HumGenerator, AutoMuteFadesOutOverATenthOfASecondStopsAndFadesBackIn)
{
    constexpr double sampleRate = 48000.0;
    constexpr int block = 480;
    constexpr int fade = 4800; // 0.1 s

    // The reference never mutes; it is simply not run while the other one is idle, so both
    // stay in step (a muted, idle hum keeps its phase and its filter state).
    HumGenerator muting, reference;
    for (auto* h : { &muting, &reference })
    {
        h->setSixtyHertz (false);
        h->setLevel (1.0f);
        h->prepare (sampleRate, block);
    }
    muting.setAutoMute (true);
    reference.setAutoMute (false);

    EXPECT_EQ (runHum (muting, 9600, true, block), runHum (reference, 9600, true, block));

    const auto fadingOut = runHum (muting, fade, false, block);
    const auto referenceOut = runHum (reference, fade, false, block);
    for (int j = 0; j < fade; ++j)
        ASSERT_NEAR (fadingOut[(size_t) j], referenceOut[(size_t) j] * (1.0f - (float) (j + 1) / fade), 1.0e-4f) << j;

    // Fully muted: the buffer is left exactly as it was.
    juce::AudioBuffer<float> buffer (2, block);
    for (int i = 0; i < 20; ++i)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, block);
        muting.process (buffer, false, 2);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < block; ++s)
                ASSERT_EQ (buffer.getSample (c, s), 0.25f);
    }

    const auto fadingIn = runHum (muting, fade, true, block);
    const auto referenceIn = runHum (reference, fade, true, block);
    for (int j = 0; j < fade; ++j)
        ASSERT_NEAR (fadingIn[(size_t) j], referenceIn[(size_t) j] * (float) (j + 1) / fade, 1.0e-4f) << j;

    EXPECT_EQ (runHum (muting, 4800, true, block), runHum (reference, 4800, true, block));
}

TEST (HumGenerator, AddsTheSameHumToEachOutputChannelOnly)
{
    HumGenerator hum;
    hum.setAutoMute (false);
    hum.setLevel (0.5f);
    hum.prepare (48000.0, 256);
    runHum (hum, 9600, true);

    juce::AudioBuffer<float> buffer (3, 256);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f * (float) (c + 1), 256);

    hum.process (buffer, true, 3);

    float peak = 0.0f;
    for (int s = 0; s < 256; ++s)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (1, s) - 0.2f, buffer.getSample (0, s) - 0.1f);
        EXPECT_EQ (buffer.getSample (2, s), 0.3f) << "a third channel is not the hum's";
        peak = std::max (peak, std::abs (buffer.getSample (0, s) - 0.1f));
    }
    EXPECT_GT (peak, 0.3f);

    juce::AudioBuffer<float> before (buffer);
    hum.process (buffer, true, 1);
    float change = 0.0f;
    for (int s = 0; s < 256; ++s)
    {
        change = std::max (change, std::abs (buffer.getSample (0, s) - before.getSample (0, s)));
        EXPECT_EQ (buffer.getSample (1, s), before.getSample (1, s));
    }
    EXPECT_GT (change, 0.3f);
}

// The low-pass runs four samples at a time where a block allows it and sample by sample for
// the rest. Whatever the block sizes, through a level ramp and a fall to silence, the hum must
// be what blocks of one sample (the plain per-sample low-pass throughout) give, up to rounding.
TEST (HumGenerator, IsTheSameHumWhateverTheBlockSizes)
{
    const auto makeHum = []
    {
        auto hum = std::make_unique<HumGenerator>();
        hum->prepare (48000.0, 512);
        hum->setLevel (0.5f);
        hum->setAutoMute (false);
        hum->setSixtyHertz (true);
        hum->updateFrequency();
        return hum;
    };

    auto bySample = makeHum(), inBlocks = makeHum();
    const int blockSizes[] = { 4, 3, 64, 1, 5, 500, 2, 17, 8 };
    int done = 0;

    for (int b = 0; done < 48000; ++b)
    {
        const int n = std::min (blockSizes[b % (int) std::size (blockSizes)], 48000 - done);

        for (auto* hum : { bySample.get(), inBlocks.get() })
            hum->setLevel (done >= 30000 ? 0.0f : done >= 12000 ? 0.1f : 0.5f);

        const auto expected = runHum (*bySample, n, true, 1);
        const auto actual = runHum (*inBlocks, n, true, n);

        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (actual[(size_t) i], expected[(size_t) i], 1.0e-6f) << "sample " << done + i;

        done += n;
    }
}

} // namespace hum_generator_test
