// The whole processor driven as a busy host drives it: automation on every block, random
// block sizes, re-preparation at every rate, and hostile input. The output must stay finite
// and bounded, and processing must never allocate.
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace stress_tests
{

using namespace juce;

namespace
{
    // The six kinds of input a block may get: the last one mixes NaN and both infinities into
    // otherwise modest samples.
    enum class Signal { silence, noise, dc, tiny, huge, nonFinite };

    void fill (AudioBuffer<float>& buffer, Signal signal, Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                switch (signal)
                {
                    case Signal::silence:   data[i] = 0.0f; break;
                    // Uniform noise in [-1, 1), since nextFloat gives [0, 1).
                    case Signal::noise:     data[i] = 2.0f * random.nextFloat() - 1.0f; break;
                    case Signal::dc:        data[i] = 0.9f; break;
                    // Samples around 1e-30 in size, so every stage meets values far below anything
                    // audible.
                    case Signal::tiny:      data[i] = 1.0e-30f * (2.0f * random.nextFloat() - 1.0f); break;
                    case Signal::huge:      data[i] = 1000.0f * (2.0f * random.nextFloat() - 1.0f); break;
                    case Signal::nonFinite:
                    {
                        const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                                                   std::numeric_limits<float>::infinity(),
                                                   -std::numeric_limits<float>::infinity(), 0.5f };
                        // On average one sample in eight takes one of the four specials, so about
                        // 3 in 32 are NaN or infinite; the rest lie in [0, 0.5).
                        data[i] = random.nextInt (8) == 0 ? specials[random.nextInt (4)] : 0.5f * random.nextFloat();
                        break;
                    }
                }
            }
        }
    }

    // The largest absolute sample over all channels. The flag is only ever cleared here, never
    // set, so the caller must start it at true.
    float largestMagnitude (const AudioBuffer<float>& buffer, bool& finite)
    {
        float largest = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = buffer.getSample (c, i);
                finite = finite && std::isfinite (v);
                largest = jmax (largest, std::abs (v));
            }

        return largest;
    }
}

TEST (ProcessorStress, OutputStaysFiniteAndBoundedUnderAutomationRatesBlockSizesAndHostileInput)
{
    // Preparations span 8 kHz to 384 kHz, so rate-dependent coefficients are exercised at both
    // extremes.
    const double rates[] = { 8000.0, 16000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    const Signal signals[] = { Signal::silence, Signal::noise, Signal::dc, Signal::tiny, Signal::huge, Signal::nonFinite };

    // A fixed seed makes every failing block reproducible.
    Random random (20261213);
    ProcessorHarness h;
    const auto& parameters = h->getParameters();
    MidiBuffer midi;
    // Backs every block: each block is a view of its first n frames, so nothing is allocated
    // inside the loop.
    AudioBuffer<float> buffer (2, 4096);

    for (int round = 0; round < 12; ++round)
    {
        const auto rate = rates[random.nextInt ((int) std::size (rates))];
        // The prepared maximum lies between 1 and 2048.
        const auto maximumBlock = 1 + random.nextInt (2048);
        h.prepare (rate, maximumBlock);

        // About a second of audio per round, in random block sizes (sometimes beyond the
        // prepared maximum), with a random parameter moved on every block.
        for (int processed = 0; processed < (int) jmin (rate, 96000.0);)
        {
            // n lies between 1 and min(4096, 2 x maximumBlock), so it can reach twice the prepared
            // size. For example, a maximum of 300 allows blocks of up to 600, and a maximum of
            // 2048 allows up to 4096, which the buffer still holds.
            const auto n = 1 + random.nextInt (jmin (4096, maximumBlock * 2));
            const auto signal = signals[random.nextInt ((int) std::size (signals))];
            // Borrows the channel pointers of the buffer with n samples, so fill overwrites
            // whatever the last block left there.
            AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
            fill (block, signal, random);

            // Parameters take normalised values, and nextFloat keeps them in [0, 1).
            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
            // About one block in ten sees a tempo of 0, and the rest see 20 to 419 bpm.
            h.playHead.bpm = random.nextInt (10) == 0 ? 0.0 : 20.0 + random.nextInt (400);

            AllocationCounter counter;
            h->processBlock (block, midi);
            ASSERT_EQ (counter.getAllocations(), 0u) << "at " << rate << " Hz, block " << n;

            bool finite = true;
            const auto largest = largestMagnitude (block, finite);
            ASSERT_TRUE (finite) << "at " << rate << " Hz, block " << n << ", signal " << (int) signal;

            // Inputs up to 1000 pass the dry path; everything the tape adds is bounded.
            ASSERT_LT (largest, 1.0e5f) << "at " << rate << " Hz, block " << n;
            // The loop ends once processed reaches min(rate, 96000). At 8000 Hz that is one
            // second; at 384000 Hz it is a quarter of a second.
            processed += n;
        }
    }
}

} // namespace stress_tests
