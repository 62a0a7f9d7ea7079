// The convolution front end: loading through the background loader, engine swaps with their
// crossfade, the bypass fade, pass-through without an engine, the embedded head response,
// and running while another thread loads.
#include "dsp/Convolution.h"
#include "dsp_library/ImpulseResponseWavs.h"
#include "support/AllocationCounter.h"

#include <DriftOwlResources.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace convolution_test
{

using juce::tesk::Convolution;

namespace
{
// Sample counts in the expectations come from this rate, for example 0.01 s × 48000 = 480.
constexpr double rate = 48000.0;

/** A mono WAV at 48 kHz holding `gain` at sample `delay`. */
juce::MemoryBlock scaledImpulse (float gain, int delay = 0)
{
    return irtest::makeWav ({ irtest::impulseAt (delay + 1, delay, gain) }, rate);
}

void load (Convolution& c, const juce::MemoryBlock& wav)
{
    // All four trailing arguments are 0, unlike the 1, 441000, 1, 1 that the head-response tests
    // pass.
    c.loadImpulseResponse (wav.getData(), (int) wav.getSize(), 0, 0, 0, 0);
}

juce::dsp::ProcessSpec spec (int block, int channels = 2) { return { rate, (juce::uint32) block, (juce::uint32) channels }; }

/** Runs blocks of a constant input of 1.0 and returns channel 0 of the output. */
std::vector<float> runConstant (Convolution& c, int blocks, int blockSize, bool bypassed = false, bool waitForLoader = false)
{
    // With a constant 1.0 input, a one-tap response of gain g settles on g. During a crossfade
    // from gain 1 to gain 0.25 with old weight w, the output is w + 0.25 (1 - w), so the level
    // shows which engine is heard.
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        c.processSamples (block, block, bypassed);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        if (waitForLoader)
            juce::Thread::sleep (2);
    }
    return out;
}

/** Runs blocks until the output settles on `level` (the loader works in the background). */
bool settlesOn (Convolution& c, float level, int blockSize = 64)
{
    // Gives up to 2000 one-block tries with 1 ms sleeps so the background loader can finish. Both
    // the first and the last sample must be within 1e-6 of level, so a block whose ramp ends
    // inside it does not count.
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        const auto out = runConstant (c, 1, blockSize);
        if (std::abs (out.back() - level) < 1e-6f && std::abs (out.front() - level) < 1e-6f)
            return true;
        juce::Thread::sleep (1);
    }
    return false;
}
} // namespace

TEST (Convolution, ALoadRequestedBeforePrepareIsUsedByTheFirstEngine)
{
    // Loaded before prepare, the engine is there from the first block. An impulse on both channels
    // must give exactly 0.5 at sample 3 and zero elsewhere, with no fade in from silence.
    Convolution conv (2048);
    const auto wav = scaledImpulse (0.5f, 3);
    load (conv, wav);
    conv.prepare (spec (64));
    conv.reset();
    EXPECT_EQ (conv.getLoadState(), Convolution::LoadState::loaded);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    conv.processSamples (block, block, false);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_NEAR (buffer.getSample (ch, i), i == 3 ? 0.5f : 0.0f, 1e-6f) << ch << ":" << i;
}

TEST (Convolution, ALoadRequestedBeforePrepareRunsOnTheLoaderThreadWithoutWaitingForPrepare)
{
    // The host's preparation must not decode and build: the loader thread has done it.
    Convolution conv (2048);
    // No prepare is called. The test polls up to 500 × 10 ms and expects the loaded state to be
    // reached from the load request alone.
    conv.loadImpulseResponse (DriftOwlResources::Head1_FrequencyResponse_wav,
                              DriftOwlResources::Head1_FrequencyResponse_wavSize, 1, 441000, 1, 1);

    for (int attempt = 0; attempt < 500 && conv.getLoadState() != Convolution::LoadState::loaded; ++attempt)
        juce::Thread::sleep (10);

    EXPECT_EQ (conv.getLoadState(), Convolution::LoadState::loaded);
}

TEST (Convolution, NothingIsWrittenBeforePrepare)
{
    Convolution conv (0);
    juce::AudioBuffer<float> in (1, 16), out (1, 16);
    in.clear();
    out.clear();
    in.setSample (0, 0, 1.0f);
    juce::dsp::AudioBlock<float> output (out);
    // Without prepare the output block must stay all zero, with neither the convolved signal nor
    // the dry input passed through.
    conv.processSamples (juce::dsp::AudioBlock<float> (in), output, false);
    EXPECT_EQ (out.getMagnitude (0, 16), 0.0f);
}

TEST (Convolution, AnUndecodableResponseIsReportedAndPassesTheSignalThrough)
{
    Convolution conv (2048);
    const char garbage[] = "RIFF-but-not-really";
    // Bytes that do not decode must report failedToDecode right after prepare, and the output must
    // equal the constant input.
    conv.loadImpulseResponse (garbage, (int) sizeof (garbage), 1, 0, 1, 1);
    conv.prepare (spec (64));
    EXPECT_EQ (conv.getLoadState(), Convolution::LoadState::failedToDecode);

    const auto out = runConstant (conv, 4, 64);
    for (auto v : out)
        ASSERT_NEAR (v, 1.0f, 1e-6f);
}

TEST (Convolution, TheEmbeddedHeadResponseLoadsAndIsNormalised)
{
    Convolution conv (2048);
    conv.loadImpulseResponse (DriftOwlResources::Head1_FrequencyResponse_wav,
                              DriftOwlResources::Head1_FrequencyResponse_wavSize, 1, 441000, 1, 1);
    conv.setCrossfade (0.01, 0.0);
    conv.prepare ({ 44100.0, 128, 2 });
    conv.reset();
    ASSERT_EQ (conv.getLoadState(), Convolution::LoadState::loaded);

    juce::AudioBuffer<float> buffer (2, 128);
    std::vector<double> energy (2, 0.0);
    // Eight blocks of 128 make 1024 samples, more than the 643-sample response, so the summed
    // squares hold each channel's whole response.
    for (int b = 0; b < 8; ++b)
    {
        buffer.clear();
        if (b == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 0, 1.0f);
        juce::dsp::AudioBlock<float> block (buffer);
        conv.processSamples (block, block, false);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                energy[(size_t) ch] += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    }
    // Minimum phase, 643 samples, the louder channel at a root sum of squares of 0.125.
    EXPECT_NEAR (std::sqrt (std::max (energy[0], energy[1])), 0.125, 1e-4);
    EXPECT_GT (std::sqrt (std::min (energy[0], energy[1])), 0.1);
}

TEST (Convolution, PreparedForTheCallLengthItGivesTheSameOutputAsForTheHostMaximum)
{
    // A caller working in chunks of at most 128 samples may prepare for 128 instead of the
    // host's maximum block: the same output at the cost of a 128-sample partition.
    const auto wav = irtest::makeWav ({ [] { std::vector<float> v (643); for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin (0.05f * (float) i) * std::exp (-0.01f * (float) i); return v; }() }, 44100.0);
    Convolution small (2048), large (2048);
    for (auto* c : { &small, &large })
    {
        c->loadImpulseResponse (wav.getData(), (int) wav.getSize(), 1, 441000, 1, 1);
        c->setCrossfade (0.01, 0.0);
    }
    small.prepare ({ 44100.0, 128, 2 });
    large.prepare ({ 44100.0, 4096, 2 });

    juce::Random random (7);
    juce::AudioBuffer<float> a (2, 128), b (2, 128);
    for (int chunk = 0; chunk < 100; ++chunk)
    {
        // One generator sets both the chunk lengths (1 to 128) and the samples, and b is copied
        // from a, so both convolutions see identical input.
        const int n = 1 + random.nextInt (128);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                a.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        b.makeCopyOf (a);
        auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (0, (size_t) n);
        auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (0, (size_t) n);
        small.processSamples (blockA, blockA, false);
        large.processSamples (blockB, blockB, false);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 2e-6f) << "chunk " << chunk;
    }
}

namespace
{
// fade and hold are seconds passed to setCrossfade, and the expected values are samples at 48 kHz:
// 0.005 × 48000 = 240 and 0.05 × 48000 = 2400.
struct SwapCase { double fade, hold; int expectedHold, expectedRamp; };
class ConvolutionSwap : public ::testing::TestWithParam<SwapCase> {};
}

TEST_P (ConvolutionSwap, ANewEngineTakesOverAfterTheHoldThroughTheRamp)
{
    const auto param = GetParam();
    Convolution conv (0);
    const auto first = scaledImpulse (1.0f), second = scaledImpulse (0.25f);
    load (conv, first);
    conv.setCrossfade (param.fade, param.hold);
    conv.prepare (spec (64));
    conv.reset();
    // The first engine must be fully heard before the second load, so the first drop below 1
    // belongs to the swap.
    ASSERT_TRUE (settlesOn (conv, 1.0f));

    load (conv, second);
    std::vector<float> out;
    // Runs until the last sample is exactly 0.25, or for at most 4000 blocks.
    for (int i = 0; i < 4000 && (out.empty() || out.back() != 0.25f); ++i)
    {
        const auto block = runConstant (conv, 1, 64);
        out.insert (out.end(), block.begin(), block.end());
        juce::Thread::sleep (1);
    }

    const auto firstChange = std::find_if (out.begin(), out.end(), [] (float v) { return v < 1.0f - 1e-6f; });
    const auto settled = std::find_if (out.begin(), out.end(), [] (float v) { return std::abs (v - 0.25f) < 1e-6f; });
    ASSERT_NE (settled, out.end());
    // Swaps happen at block starts; the previous engine alone is heard during the hold.
    const auto swapAt = (firstChange - out.begin()) - param.expectedHold;
    // Example: with a hold of 240 and a first drop at sample 1264, the swap was at 1024, a
    // multiple of 64. The output must then settle near 1024 + 240 + 2400 = 3664, within 2 samples.
    EXPECT_EQ (swapAt % 64, 0);
    EXPECT_NEAR ((double) (settled - out.begin() - swapAt), (double) (param.expectedHold + param.expectedRamp), 2.0);
    if (param.expectedRamp > 2)
    {
        // the old engine keeps above 0.99 of its weight through the first half of the ramp
        const auto halfway = out[(size_t) (swapAt + param.expectedHold + param.expectedRamp / 2 - 2)];
        // The index is two samples before the ramp's midpoint. Since the output is 1 - 0.75 (new
        // weight), staying above 1 - 0.75 × 0.011 means a new weight below 0.011. Example: a ramp
        // of 480 with no hold reads swapAt + 238.
        EXPECT_GT (halfway, 1.0f - 0.75f * 0.011f);
    }
}

// 0.00001 s × 48000 is 0.48 samples, so the third case expects no ramp and a switch at once.
INSTANTIATE_TEST_SUITE_P (FadesAndHolds, ConvolutionSwap,
                          ::testing::Values (SwapCase { 0.01, 0.0, 0, 480 },     // 0.01 s at 48 kHz
                                             SwapCase { 0.05, 0.005, 240, 2400 },
                                             SwapCase { 0.00001, 0.0, 0, 0 }));  // shorter than a sample

TEST (Convolution, AFadeShorterThanOneSampleStillLetsLaterEnginesIn)
{
    Convolution conv (0);
    const auto a = scaledImpulse (0.5f), b = scaledImpulse (0.25f), c = scaledImpulse (0.125f);
    // A fade that rounds to no samples must not stop the second and third loads from taking over.
    conv.setCrossfade (0.00001, 0.0);
    load (conv, a);
    conv.prepare (spec (64));
    ASSERT_TRUE (settlesOn (conv, 0.5f));
    load (conv, b);
    ASSERT_TRUE (settlesOn (conv, 0.25f));
    load (conv, c);
    EXPECT_TRUE (settlesOn (conv, 0.125f));
}

TEST (Convolution, ANewFadeTimeDuringAFadeEndsItAndLaterEnginesStillComeIn)
{
    Convolution conv (0);
    const auto a = scaledImpulse (0.5f), b = scaledImpulse (0.25f), c = scaledImpulse (0.125f);
    // A two-second fade is 96000 samples. The loop waits until the output drops below 0.5, which
    // shows that fade has begun, before shortening it.
    conv.setCrossfade (2.0, 0.0);
    load (conv, a);
    conv.prepare (spec (64));
    ASSERT_TRUE (settlesOn (conv, 0.5f));

    load (conv, b);
    std::vector<float> out;
    for (int i = 0; i < 2000 && (out.empty() || out.back() > 0.5f - 1e-5f); ++i)
    {
        out = runConstant (conv, 1, 64);
        juce::Thread::sleep (1);
    }
    ASSERT_LT (out.back(), 0.5f - 1e-5f); // the two-second fade is running
    conv.setCrossfade (0.01, 0.0);
    EXPECT_TRUE (settlesOn (conv, 0.25f));
    load (conv, c);
    EXPECT_TRUE (settlesOn (conv, 0.125f));
}

TEST (Convolution, BypassFadesLinearlyBetweenWetAndDry)
{
    Convolution conv (0);
    const auto wav = scaledImpulse (0.25f);
    load (conv, wav);
    conv.prepare (spec (100));
    conv.reset();
    runConstant (conv, 1, 100);                       // wet: 0.25
    // Thirty blocks make 3000 samples, more than the 2400-sample bypass fade.
    auto out = runConstant (conv, 30, 100, true);     // the request is taken at the block's end
    const int steps = (int) std::floor (0.05 * rate); // 2400
    // Output 100 + i should be 0.25 + 0.75 × (i + 1) / 2400, a linear weight that is already one
    // step in on the first bypassed sample. Example: i = 1200 gives about 0.625. After the fade
    // the output is exactly the dry 1.0.
    for (int i = 0; i < steps; i += 200)
        EXPECT_NEAR (out[(size_t) (100 + i)], 0.25f + 0.75f * (float) (i + 1) / (float) steps, 1e-4f) << i;
    EXPECT_EQ (out.back(), 1.0f);

    out = runConstant (conv, 30, 100, false);
    EXPECT_NEAR (out.back(), 0.25f, 1e-6f);
}

TEST (Convolution, ProcessingAllocatesNothingWhileEnginesAreSwapped)
{
    Convolution conv (64);
    // A 3000-sample constant response at 44.1 kHz, followed by b right after prepare, so a swap
    // falls within the 400 counted blocks.
    const auto a = irtest::makeWav ({ std::vector<float> (3000, 0.001f) }, 44100.0);
    const auto b = scaledImpulse (0.25f);
    load (conv, a);
    conv.prepare (spec (32));
    load (conv, b);

    juce::AudioBuffer<float> buffer (2, 32);
    size_t allocations = 0;
    for (int i = 0; i < 400; ++i)
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        // Counts only the allocations inside processSamples; the loader's own work runs outside
        // this window.
        AllocationCounter counter;
        conv.processSamples (block, block, false);
        allocations += counter.getAllocations();
        juce::Thread::sleep (1);
    }
    EXPECT_EQ (allocations, 0u);
    // Settling on b's 0.25 confirms the swap took place during the blocks counted above.
    EXPECT_TRUE (settlesOn (conv, 0.25f, 32));
}

TEST (Convolution, AudioRunsWhileAnotherThreadLoadsAndTheConvolutionIsDestroyedDuringALoad)
{
    std::vector<juce::MemoryBlock> wavs;
    // Six responses of 200 to 4700 samples that alternate between mono and stereo. They use 44.1
    // kHz for i = 0 and 3 and 96 kHz for the rest.
    for (int i = 0; i < 6; ++i)
    {
        std::vector<std::vector<float>> channels;
        for (int ch = 0; ch < 1 + i % 2; ++ch)
        {
            std::vector<float> v ((size_t) (200 + 900 * i));
            for (size_t k = 0; k < v.size(); ++k)
                v[k] = 0.5f * std::exp (-0.003f * (float) k) * std::sin (0.1f * (float) (k + (size_t) ch));
            channels.push_back (v);
        }
        wavs.push_back (irtest::makeWav (channels, i % 3 == 0 ? 44100.0 : 96000.0));
    }

    for (int round = 0; round < 3; ++round)
    {
        auto conv = std::make_unique<Convolution> (256);
        conv->setCrossfade (0.002, 0.0);
        conv->prepare (spec (64));
        conv->reset();

        std::atomic<bool> running { true };
        std::atomic<size_t> allocations { 0 };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::Random random (1);
            while (running)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                // Each audio block has a random length from 1 to 64, and its allocations are
                // counted while loads keep arriving from the main thread.
                const int n = 1 + random.nextInt (64);
                auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n);
                AllocationCounter counter;
                conv->processSamples (block, block, false);
                allocations += counter.getAllocations();
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
                ++blocks;
            }
        });

        for (int i = 0; i < 20; ++i)
        {
            const auto& wav = wavs[(size_t) (i % (int) wavs.size())];
            // Twenty loads 3 ms apart cycle through the six responses and alternate the fifth
            // argument between 0 and 1.
            conv->loadImpulseResponse (wav.getData(), (int) wav.getSize(), 1, 0, i % 2, 1);
            juce::Thread::sleep (3);
        }

        // Stop the audio thread and destroy the convolution while a load is probably running.
        const auto& last = wavs.back();
        conv->loadImpulseResponse (last.getData(), (int) last.getSize(), 1, 0, 1, 1);
        // Waits for at least 50 blocks so the audio thread has run during the loads. It must then
        // be joined before the convolution it uses is destroyed.
        while (blocks < 50)
            juce::Thread::sleep (1);
        running = false;
        audio.join();
        // This is unique_ptr::reset, which destroys the Convolution; it is not Convolution::reset.
        conv.reset();

        // The total covers every audio block of the round across all loads and swaps.
        EXPECT_EQ (allocations.load(), 0u);
    }
}

} // namespace convolution_test
