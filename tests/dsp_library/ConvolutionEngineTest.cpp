// Partitioned convolution engines against direct convolution in double precision, and the
// wide kernel of their sums of products against the plain order of its sums.
#include "dsp/MultichannelEngine.h"
#include "dsp/WideSpectrumProducts.h"
#include "dsp/WideVectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace convolution_engine_test
{

using juce::tesk::ConvolutionEngine;
using juce::tesk::MultichannelEngine;

namespace
{
// Fills n samples uniformly from -scale to scale with a Mersenne Twister seeded by seed, so equal
// arguments always give equal values; the tests give the impulse, the input and each channel their
// own seed.
std::vector<float> noise (int n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

// y[n] = sum h[k] x[n - k - delay]
std::vector<double> directConvolution (const std::vector<float>& x, const float* h, int hLength, int delay)
{
    // Each output sample sums h[k] times the input delay + k samples earlier, in double, and skips
    // terms before the input's start as if silence came first. The output keeps the input's
    // length, so the convolution's tail past the last input sample is never compared. Example:
    // with delay 64, y[70] gets h[0] x[6] up to h[6] x[0].
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (int k = 0; k < hLength; ++k)
        {
            // Signed, so that n - k - delay can fall below zero instead of wrapping as a size_t
            // would.
            const long j = (long) n - k - delay;
            if (j >= 0)
                y[n] += (double) h[k] * (double) x[(size_t) j];
        }
    return y;
}

// Call lengths that do not line up with blocks: 1, odd lengths and runs across boundaries.
std::vector<int> irregularCalls (int total, int maxCall, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (1, maxCall);
    // Starts with two one-sample calls and one of three (or maxCall if smaller), then draws
    // lengths from 1 to maxCall. The last draw is clipped so the calls add up exactly to total.
    // Example: total 5 gives just 1, 1, 3.
    std::vector<int> calls { 1, 1, juce::jmin (3, maxCall) };
    int sum = calls[0] + calls[1] + calls[2];
    while (sum < total)
    {
        const int c = juce::jmin (dist (rng), total - sum);
        calls.push_back (c);
        sum += c;
    }
    return calls;
}

// Mostly whole blocks, as a host's steady calls are, with now and then a block split in two
// or three calls.
std::vector<int> blockCalls (int total, int block)
{
    // A six-entry cycle: whole, whole, halves, whole, then 1, block - 2, 1, then whole. With block
    // 4 that is 4, 4, 2, 2, 4, 1, 2, 1, 4.
    const std::vector<std::vector<int>> pattern { { block }, { block }, { block / 2, block - block / 2 },
                                                  { block }, { 1, block - 2, 1 }, { block } };
    std::vector<int> calls;
    int sum = 0;
    for (size_t i = 0; sum < total; ++i)
    {
        for (int c : pattern[i % pattern.size()])
        {
            // jmax turns a zero piece into one sample, as block / 2 gives for block 1. jmin clips
            // the last piece to what is left, and the pieces that follow, clipped to zero, are
            // dropped.
            c = juce::jmin (juce::jmax (1, c), total - sum);
            if (c > 0)
                calls.push_back (c);
            sum += c;
        }
    }
    return calls;
}

// Picks the method the test calls and the expected delay: zero for zeroLatency, the engine's block
// size for the other two.
enum class Mode { zeroLatency, addedLatency, timeSliced };

struct EngineCase
{
    int impulseLength, maxBlockSize;
    Mode mode;
    bool wholeBlocks = false; // calls of whole blocks (blockCalls) instead of irregular ones
};

std::string describe (const ::testing::TestParamInfo<EngineCase>& info)
{
    // Indexed by the enum's value, so the order must follow Mode's; it yields names such as
    // ZeroLatency_ir643_block37.
    static const char* names[] = { "ZeroLatency", "AddedLatency", "TimeSliced" };
    return std::string (names[(int) info.param.mode]) + "_ir" + std::to_string (info.param.impulseLength)
         + "_block" + std::to_string (info.param.maxBlockSize) + (info.param.wholeBlocks ? "_wholeBlocks" : "");
}

class EngineModes : public ::testing::TestWithParam<EngineCase> {};
} // namespace

TEST_P (EngineModes, OutputMatchesDirectConvolutionForIrregularCallsProcessedInPlace)
{
    const auto param = GetParam();
    const auto impulse = noise (param.impulseLength, 17u, 0.3f);
    // At least three impulse lengths or 2048 samples, plus an odd 517 so that the run ends part
    // way into a power-of-two block.
    const int total = juce::jmax (3 * param.impulseLength, 2048) + 517;
    const auto input = noise (total, 29u);

    // The fourth argument is true only for the time-sliced mode.
    ConvolutionEngine engine (impulse.data(), param.impulseLength, param.maxBlockSize, param.mode == Mode::timeSliced);
    // The delayed modes must come out exactly getBlockSize() samples late. Example: 643 samples
    // with blocks of at most 100 gives a block of 128, as the size table below shows.
    const int latency = param.mode == Mode::zeroLatency ? 0 : engine.getBlockSize();
    const auto expected = directConvolution (input, impulse.data(), param.impulseLength, latency);

    // Input and output pointers are the same, so each call processes in place.
    auto buffer = input;
    int pos = 0;
    const auto calls = param.wholeBlocks ? blockCalls (total, engine.getBlockSize())
                                         : irregularCalls (total, param.maxBlockSize, 41u);
    for (int call : calls)
    {
        float* p = buffer.data() + pos;
        switch (param.mode)
        {
            case Mode::zeroLatency:  engine.processSamples (p, p, call); break;
            case Mode::addedLatency: engine.processSamplesWithAddedLatency (p, p, call); break;
            case Mode::timeSliced:   engine.processSamplesTimeSliced (p, p, call); break;
        }
        pos += call;
    }

    double peak = 0.0;
    for (auto v : expected)
        peak = std::max (peak, std::abs (v));

    // The bound 2e-5 × (1 + peak) stays absolute for quiet outputs and grows with the loudest
    // expected sample.
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_NEAR (buffer[i], expected[i], 2e-5 * (1.0 + peak)) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    ImpulseLengthsAndBlocks, EngineModes,
    ::testing::Values (
        // one sample, shorter than a partition, exactly two partitions, long with small blocks (N = 4B)
        EngineCase { 1, 64, Mode::zeroLatency }, EngineCase { 100, 64, Mode::zeroLatency },
        EngineCase { 128, 64, Mode::zeroLatency }, EngineCase { 643, 128, Mode::zeroLatency },
        EngineCase { 643, 37, Mode::zeroLatency }, EngineCase { 643, 1, Mode::zeroLatency },
        EngineCase { 8192, 128, Mode::zeroLatency }, EngineCase { 8191, 128, Mode::zeroLatency },
        EngineCase { 643, 512, Mode::zeroLatency },
        EngineCase { 1, 64, Mode::addedLatency }, EngineCase { 643, 100, Mode::addedLatency },
        EngineCase { 8192, 64, Mode::addedLatency },
        EngineCase { 1, 64, Mode::timeSliced }, EngineCase { 643, 64, Mode::timeSliced },
        EngineCase { 5000, 256, Mode::timeSliced }, EngineCase { 8192, 128, Mode::timeSliced },
        // whole blocks, summed in one pass (more partitions than one pass takes at 32), at the
        // head response's sizes and beside the four-times transform
        EngineCase { 870, 32, Mode::zeroLatency, true }, EngineCase { 870, 64, Mode::zeroLatency, true },
        EngineCase { 870, 128, Mode::zeroLatency, true }, EngineCase { 8192, 64, Mode::zeroLatency, true },
        EngineCase { 100, 4, Mode::zeroLatency, true }, EngineCase { 870, 64, Mode::addedLatency, true }),
    describe);

TEST (ConvolutionEngine, PartitionSizesFollowTheImpulseLengthAndBlock)
{
    struct Row { int length, maxBlock, block, fft, segments, inputSegments; };
    // Every row but 8192 has a transform twice the block and as many input segments as segments.
    // At 8192 the transform is four times the block and there are three input segments per
    // partition (3 × 22 = 66). 8191 and 8192 sit on either side of that switch. The zero-length
    // row still gets one segment with a block of 1 and a transform of 2.
    const Row rows[] = {
        { 643, 100, 128, 256, 6, 6 },       // 643 / 128 + 1
        { 8191, 128, 128, 256, 64, 64 },    // below the long-impulse threshold
        { 8192, 128, 128, 512, 22, 66 },    // four-times transform, three input segments per partition
        { 256, 128, 128, 256, 3, 3 },       // exact multiple: the last partition is silent
        { 0, 1, 1, 2, 1, 1 },
    };

    for (const auto& r : rows)
    {
        // At least one sample, so that the length-0 row still passes a valid pointer while telling
        // the engine 0.
        std::vector<float> ir ((size_t) juce::jmax (1, r.length), 0.1f);
        ConvolutionEngine e (ir.data(), r.length, r.maxBlock, false);
        EXPECT_EQ (e.getBlockSize(), r.block) << r.length;
        EXPECT_EQ (e.getFftSize(), r.fft) << r.length;
        EXPECT_EQ (e.getNumSegments(), r.segments) << r.length;
        EXPECT_EQ (e.getNumInputSegments(), r.inputSegments) << r.length;
    }
}

TEST (ConvolutionEngine, TimeSlicedOutputEqualsAddedLatencyOutput)
{
    const auto impulse = noise (6000, 3u, 0.2f);
    const auto input = noise (20000, 4u);
    ConvolutionEngine sliced (impulse.data(), 6000, 256, true);
    ConvolutionEngine latent (impulse.data(), 6000, 256, false);

    auto a = input, b = input;
    int pos = 0;
    // Both engines get the same in-place call sequence, so the only difference is how each one
    // schedules its work.
    for (int call : irregularCalls ((int) input.size(), 300, 5u))
    {
        sliced.processSamplesTimeSliced (a.data() + pos, a.data() + pos, call);
        latent.processSamplesWithAddedLatency (b.data() + pos, b.data() + pos, call);
        pos += call;
    }

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 5e-5) << "sample " << i; // outputs of about 10 rms, summed in another order
}

TEST (ConvolutionEngine, ResetSilencesTheHistory)
{
    const auto impulse = noise (643, 8u);
    ConvolutionEngine engine (impulse.data(), 643, 64, false);
    auto loud = noise (500, 9u);
    engine.processSamples (loud.data(), loud.data(), 500);
    // The engine has just taken 500 samples of noise. After reset, 2000 samples of silence, longer
    // than the 643-sample impulse plus a block, must come out exactly zero, so no stored input or
    // pending overlap may outlast reset.
    engine.reset();

    std::vector<float> silence (2000, 0.0f);
    engine.processSamples (silence.data(), silence.data(), 2000);
    for (auto s : silence)
        ASSERT_EQ (s, 0.0f);
}

namespace
{
struct HeadTailCase { int impulseLength, maxBlock, headSize; bool timeSlicedTail; };
class HeadWithTail : public ::testing::TestWithParam<HeadTailCase> {};
}

TEST_P (HeadWithTail, MultichannelOutputHasZeroLatencyAndAlternatesImpulseChannels)
{
    const auto param = GetParam();
    juce::AudioBuffer<float> impulse (2, param.impulseLength);
    for (int c = 0; c < 2; ++c)
    {
        const auto n = noise (param.impulseLength, 50u + (unsigned) c, 0.2f);
        impulse.copyFrom (c, 0, n.data(), param.impulseLength);
    }

    MultichannelEngine engine (impulse, param.maxBlock, param.maxBlock, 4, param.headSize, 1);
    // A tail exists exactly when the impulse is longer than the head size.
    EXPECT_EQ (engine.hasTail(), param.impulseLength > param.headSize);
    if (engine.hasTail())
    {
        EXPECT_EQ (engine.isTailTimeSliced(), param.timeSlicedTail);
    }

    const int total = 3 * param.impulseLength + 300;
    std::vector<std::vector<float>> inputs;
    juce::AudioBuffer<float> io (5, total);
    for (int c = 0; c < 4; ++c)
    {
        inputs.push_back (noise (total, 70u + (unsigned) c));
        io.copyFrom (c, 0, inputs.back().data(), total);
    }

    juce::dsp::AudioBlock<float> block (io);
    int pos = 0;
    for (int call : irregularCalls (total, param.maxBlock, 91u))
    {
        auto sub = block.getSubBlock ((size_t) pos, (size_t) call);
        // Four engine channels into a five-channel output block.
        engine.processSamples (juce::dsp::AudioBlock<const float> (sub), sub);
        pos += call;
    }

    for (int c = 0; c < 4; ++c)
    {
        // Channel c is checked against impulse channel c % 2 (0, 1, 0, 1) with no delay, so the
        // head and tail together must add no latency.
        const auto expected = directConvolution (inputs[(size_t) c], impulse.getReadPointer (c % 2), param.impulseLength, 0);
        for (int i = 0; i < total; ++i)
            ASSERT_NEAR (io.getSample (c, i), expected[(size_t) i], 1e-4) << "channel " << c << " sample " << i;
    }
    // The fifth output channel gets no input of its own and must be a bit-exact copy of channel 0.
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (io.getSample (4, i), io.getSample (0, i));
}

// Worked against the rule in the first comment: 100 is below 128, so its tail is time-sliced,
// while 64 against 64 and 1024 against 2048 are not below half. At 643 samples against a head of
// 2048 there is no tail at all.
INSTANTIATE_TEST_SUITE_P (
    Sizes, HeadWithTail,
    ::testing::Values (HeadTailCase { 1000, 16, 64, true },     // block below half the head: time-sliced tail
                       HeadTailCase { 3000, 100, 256, true },
                       HeadTailCase { 1000, 64, 64, false },    // tail with added latency
                       HeadTailCase { 5000, 128, 2048, true },
                       HeadTailCase { 5000, 1024, 2048, false },
                       HeadTailCase { 643, 128, 2048, false })); // fits in the head: no tail

// Each sum (S1, S2, S3 of the product layout) adds its pairs' products one after another, from
// the given sums or from the first product; with finish the bins come out as real and imaginary
// parts. Any other order, pairing or offset changes the bits that the four-lane loop gives.
TEST (WideSpectrumProducts, SumsEachPartInThePairsOrderAsTheFourLaneLoopDoes)
{
    using juce::tesk::WideSpectrumProducts;

    if (! juce::tesk::WideVectors::available())
        GTEST_SKIP() << "no AVX here, or a build without the wide kernels";

    // Each group of four bins takes g floats, so h bins take g × h / 4.
    constexpr int g = WideSpectrumProducts::groupFloats, numPairs = 3;

    // The kernel must handle h - h % 16 bins: 16, 32 and 64 here. For h = 40 the last 8 bins are
    // left alone and not checked.
    for (const int h : { 16, 40, 64 })
    {
        for (const bool clear : { false, true })
        {
            for (const bool finish : { false, true })
            {
                const int size = g * h / 4;
                std::vector<std::vector<float>> in, ir;
                const float* inputs[numPairs];
                const float* impulses[numPairs];

                for (int p = 0; p < numPairs; ++p)
                {
                    in.push_back (noise (size, 10u + (unsigned) p));
                    ir.push_back (noise (size, 20u + (unsigned) p));
                    inputs[p] = in.back().data();
                    impulses[p] = ir.back().data();
                }

                const auto sums = noise (size, 30u);
                // With finish, real parts go to [0, h) and imaginary parts to [h, 2h). Otherwise
                // the output keeps the grouped layout of sums.
                std::vector<float> target (finish ? (size_t) (2 * h) : (size_t) size, 0.0f);
                const auto done = WideSpectrumProducts::accumulate (target.data(), sums.data(), inputs, impulses,
                                                                    numPairs, h, clear, finish);
                ASSERT_EQ (done, h - h % 16);
                int mismatches = 0;

                for (int bin = 0; bin < done; ++bin)
                {
                    // A bin's three parts sit at o, o + 4 and o + 8 within its group. Example: bin
                    // 5 has o = g + 1 and parts at g + 1, g + 5 and g + 9.
                    const int o = g * (bin / 4) + bin % 4;
                    float part[3];

                    for (int k = 0; k < 3; ++k)
                    {
                        // S1 = C(in) A(ir), S2 = A(in) B(ir), S3 = B(in) C(ir)
                        const int inOffset = o + 4 * ((k + 2) % 3), irOffset = o + 4 * k;
                        // inOffset takes input part (k + 2) % 3, which is C, A and B for k = 0, 1
                        // and 2. A cleared sum starts from the first pair's product; otherwise it
                        // starts from sums at the same offset and adds every pair.
                        part[k] = clear ? in[0][(size_t) inOffset] * ir[0][(size_t) irOffset] : sums[(size_t) (o + 4 * k)];

                        for (int p = clear ? 1 : 0; p < numPairs; ++p)
                            part[k] = part[k] + in[(size_t) p][(size_t) inOffset] * ir[(size_t) p][(size_t) irOffset];
                    }

                    // Compares bit patterns, so a one-ulp difference, or a +0 against a -0, counts
                    // as a mismatch.
                    const auto differs = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) != 0; };

                    // A finished bin has a real part of S1 - S3 and an imaginary part of S1 + S2.
                    if (finish)
                        mismatches += differs (target[(size_t) bin], part[0] - part[2])
                                    + differs (target[(size_t) (h + bin)], part[0] + part[1]);
                    else
                        for (int k = 0; k < 3; ++k)
                            mismatches += differs (target[(size_t) (o + 4 * k)], part[k]);
                }

                EXPECT_EQ (mismatches, 0) << "h " << h << (clear ? ", clear" : "") << (finish ? ", finish" : "");
            }
        }
    }
}

} // namespace convolution_engine_test
