#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** Checks of the one state policy of the engine's state-variable filters, for a stage that
    runs them in several forms (sample by sample, side by side, four samples at a time): a
    non-finite state restarts the filter from silence, and small states are kept as they are.
    A stage is given as make (), which returns it prepared and at rest, and
    process (stage, buffer), which runs one block of two channels through it. */
namespace FilterStateChecks
{
    inline std::vector<float> noise (size_t length, int seed, float scale)
    {
        juce::Random random (seed);
        std::vector<float> out (length);

        for (auto& x : out)
            x = scale * (2.0f * random.nextFloat() - 1.0f);

        return out;
    }

    /** Runs both channels of signal through the stage in blocks of blockSize samples. */
    template <typename Stage, typename Process>
    void runBlocks (Stage& stage, Process& process, std::vector<float> (&signal)[2], int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (size_t done = 0; done < signal[0].size(); done += (size_t) blockSize)
        {
            const auto n = (int) std::min ((size_t) blockSize, signal[0].size() - done);
            buffer.setSize (2, n, false, false, true);

            for (int c = 0; c < 2; ++c)
                std::copy (signal[c].begin() + (long) done, signal[c].begin() + (long) done + n, buffer.getWritePointer (c));

            process (stage, buffer);

            for (int c = 0; c < 2; ++c)
                std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, signal[c].begin() + (long) done);
        }
    }

    /** A block of noise with a NaN or an infinite sample, then silence, leaves the stage exactly
        where a block of silence leaves it: the noise that follows comes out bit for bit the
        same. A state that kept the bad value, or a small remainder of it, would show. */
    template <typename Make, typename Process>
    void expectABadSampleLeavesNoTrace (Make&& make, Process&& process, int blockSize)
    {
        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (testing::Message() << "bad sample " << bad << ", blocks of " << blockSize);
            auto disturbed = make();
            auto undisturbed = make();
            std::vector<float> badBlock[2] { noise ((size_t) blockSize, 1, 0.5f), noise ((size_t) blockSize, 2, 0.5f) };
            std::vector<float> silentBlock[2] { std::vector<float> ((size_t) blockSize), std::vector<float> ((size_t) blockSize) };

            // Noise, the bad sample inside the last whole run of four (where a block has one),
            // then silence.
            const int at = blockSize >= 4 ? blockSize / 4 * 4 - 2 : 0;

            for (int c = 0; c < 2; ++c)
                for (int i = at; i < blockSize; ++i)
                    badBlock[c][(size_t) i] = i == at ? (c == 0 ? bad : -bad) : 0.0f;
            runBlocks (*disturbed, process, badBlock, blockSize);
            runBlocks (*undisturbed, process, silentBlock, blockSize);

            std::vector<float> after[2] { noise (1000, 3, 0.5f), noise (1000, 4, 0.5f) };
            std::vector<float> expected[2] { after[0], after[1] };
            runBlocks (*disturbed, process, after, blockSize);
            runBlocks (*undisturbed, process, expected, blockSize);

            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < after[c].size(); ++i)
                    ASSERT_EQ (after[c][i], expected[c][i]) << "channel " << c << ", sample " << i;
        }
    }

    /** Noise at -180 dBFS comes out as the same noise at -20 dBFS does, scaled down: no form
        snaps small states to zero or otherwise treats them apart. */
    template <typename Make, typename Process>
    void expectAQuietSignalToPassAsLinearlyAsALoudOne (Make&& make, Process&& process, int blockSize)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        constexpr float quietScale = 1.0e-9f, loudScale = 0.1f;
        const auto runScaled = [&] (float scale)
        {
            auto stage = make();
            std::vector<float> signal[2] { noise (3000, 5, scale), noise (3000, 6, scale) };
            runBlocks (*stage, process, signal, blockSize);
            return std::vector<std::vector<float>> { signal[0], signal[1] };
        };

        const auto quiet = runScaled (quietScale);
        const auto loud = runScaled (loudScale);

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < quiet[c].size(); ++i)
                ASSERT_NEAR (quiet[c][i] / quietScale, loud[c][i] / loudScale, 1.0e-3f) << "channel " << c << ", sample " << i;
    }
}
