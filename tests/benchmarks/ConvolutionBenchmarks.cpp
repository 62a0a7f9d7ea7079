// Cost of the library's FFT and convolution: transforms per size (also against JUCE's own
// FFT for scale), the single-channel engine per chunk, and the stereo convolution with the
// embedded head response processed in chunks of 128 samples, prepared for 128 samples or for
// a host's maximum block.
#include "dsp/Convolution.h"
#include "dsp/ConvolutionEngine.h"
#include "dsp/FFT.h"
#include "processor/HeadResponse.h"

#include <DriftOwlResources.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace convolution_benchmarks
{

using namespace juce::tesk;

namespace
{
std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void BM_FFTComplexForwardInverse (benchmark::State& state)
{
    const int order = (int) state.range (0);
    FFT fft (order);
    const auto re = noise ((size_t) fft.getSize() * 2, 1u);
    std::vector<juce::dsp::Complex<float>> data ((size_t) fft.getSize());
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = { re[2 * i], re[2 * i + 1] };

    for (auto _ : state)
    {
        fft.perform (data.data(), data.data(), false);
        fft.perform (data.data(), data.data(), true);
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations() * fft.getSize());
}
BENCHMARK (BM_FFTComplexForwardInverse)->Arg (6)->DenseRange (8, 16, 2)->Arg (21);

void BM_FFTRealForwardInverse (benchmark::State& state)
{
    const int order = (int) state.range (0);
    FFT fft (order);
    auto data = noise ((size_t) fft.getSize() * 2, 2u);

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data());
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations() * fft.getSize());
}
BENCHMARK (BM_FFTRealForwardInverse)->Arg (7)->DenseRange (8, 16, 2);

// The real transforms as convolution runs them: a zero-padded block into the split layout and
// back (2N floats of scratch and output, as the interface asks).
void BM_FFTRealSplitForwardInverse (benchmark::State& state)
{
    const int order = (int) state.range (0);
    FFT fft (order);
    const auto n = (size_t) fft.getSize();
    auto input = noise (n, 2u);
    std::fill (input.begin() + (long) n / 2, input.end(), 0.0f);
    std::vector<float> split (n + 2), work (2 * n), output (2 * n);

    for (auto _ : state)
    {
        fft.performRealForwardToSplit (input.data(), split.data(), work.data(), true);
        fft.performRealInverseFromSplitUnscaled (split.data(), output.data(), work.data());
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * fft.getSize());
}
BENCHMARK (BM_FFTRealSplitForwardInverse)->Arg (7)->Arg (8)->Arg (10);

void BM_JuceFFTRealForwardInverse (benchmark::State& state)
{
    const int order = (int) state.range (0);
    juce::dsp::FFT fft (order);
    auto data = noise ((size_t) fft.getSize() * 2, 2u);

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data());
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations() * fft.getSize());
}
BENCHMARK (BM_JuceFFTRealForwardInverse)->DenseRange (8, 16, 2);

// One channel, 643-sample impulse, zero latency, calls of 128 samples at the given block.
void BM_ConvolutionEngineZeroLatency (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto ir = noise (643, 3u);
    ConvolutionEngine engine (ir.data(), 643, block, false);
    auto signal = noise (128, 4u);
    std::vector<float> out (128);

    for (auto _ : state)
    {
        engine.processSamples (signal.data(), out.data(), 128);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * 128);
}
BENCHMARK (BM_ConvolutionEngineZeroLatency)->Arg (128)->Arg (512)->Arg (4096);

// One channel, 700-sample impulse, zero latency, block and calls of 64 samples: the head
// response's engine at a host block of 64 (11 partitions).
void BM_ConvolutionEngineBlock64 (benchmark::State& state)
{
    const auto ir = noise (700, 3u);
    ConvolutionEngine engine (ir.data(), 700, 64, false);
    auto signal = noise (64, 4u);
    std::vector<float> out (64);

    for (auto _ : state)
    {
        engine.processSamples (signal.data(), out.data(), 64);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * 64);
}
BENCHMARK (BM_ConvolutionEngineBlock64);

// The head-response use: stereo, the embedded response at 44.1 kHz, chunks of 128 samples,
// the convolution prepared for the given maximum block.
void BM_HeadResponseConvolutionChunks128 (benchmark::State& state)
{
    const int preparedBlock = (int) state.range (0);
    Convolution conv (2048);
    conv.loadImpulseResponse (DriftOwlResources::Head1_FrequencyResponse_wav,
                              DriftOwlResources::Head1_FrequencyResponse_wavSize, 1, 441000, 1, 1);
    conv.setCrossfade (0.01, 0.0);
    conv.prepare ({ (double) state.range (1), (juce::uint32) preparedBlock, 2 });
    conv.reset();

    juce::AudioBuffer<float> buffer (2, 128);
    const auto source = noise (256, 5u);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source.data() + 128 * ch, 128);
        juce::dsp::AudioBlock<float> block (buffer);
        conv.processSamples (block, block, false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 128);
}
BENCHMARK (BM_HeadResponseConvolutionChunks128)
    ->Args ({ 128, 44100 })->Args ({ 512, 44100 })->Args ({ 4096, 44100 })
    ->Args ({ 128, 192000 })->Args ({ 4096, 192000 });

// The whole head-response stage as the processor runs it: stereo at 48 kHz, prepared for and
// called with blocks of the given size (the convolution, the gain and the level-dependent
// shelf).
void BM_HeadResponseStage (benchmark::State& state)
{
    const int block = (int) state.range (0);
    HeadResponse stage;
    stage.prepare (48000.0, block);

    juce::AudioBuffer<float> buffer (2, block);
    const auto source = noise ((size_t) block * 2, 6u);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source.data() + block * ch, block);
        stage.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_HeadResponseStage)->Arg (64)->Arg (128);
} // namespace

} // namespace convolution_benchmarks
