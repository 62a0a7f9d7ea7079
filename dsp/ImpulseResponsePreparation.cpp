/*
 * Prepares an impulse response in several steps: it decodes a stream into at most two channels,
 * trims near-silent ends, resamples band-limited to a target rate, converts to minimum phase
 * through the real cepstrum, and scales by one common gain. The only state carried between calls
 * is the caller's MinimumPhaseWorkArea, which keeps the FFT and scratch arrays across
 * makeMinimumPhase calls. resampleImpulseResponse relies on the resampling helpers and
 * normaliseImpulseResponse on normalisingGain; otherwise the functions are independent, so the
 * caller chooses their order.
 */
#include "dsp/ImpulseResponsePreparation.h"

#include <cmath>

namespace juce::tesk
{

DecodedImpulseResponse loadStreamToBuffer (std::unique_ptr<juce::InputStream> stream, int maxLength)
{
    DecodedImpulseResponse result;

    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (std::move (stream)));

    // An undecodable stream gives a buffer with no channels or samples, and the sample rate is
    // left at its default.
    if (reader == nullptr)
    {
        result.buffer.setSize (0, 0);
        return result;
    }

    // More than two channels are cut to the first two; a mono source reads only its left channel.
    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
    auto length = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), reader->lengthInSamples);
    // A maxLength of 0 means no limit beyond the int range.
    if (maxLength != 0)
        length = juce::jmin (length, maxLength);
    length = juce::jmax (0, length);

    result.buffer.setSize (channels, length);
    reader->read (&result.buffer, 0, length, 0, true, channels > 1);
    result.sampleRate = reader->sampleRate;
    return result;
}

juce::AudioBuffer<float> fixNumChannels (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
    {
        // An empty input becomes a one-sample unit impulse, which leaves a convolved signal
        // unchanged.
        juce::AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        return unit;
    }

    // Otherwise the result is a copy with the same channels and samples.
    juce::AudioBuffer<float> copy (buffer.getNumChannels(), buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        copy.copyFrom (c, 0, buffer, c, 0, buffer.getNumSamples());
    return copy;
}

juce::AudioBuffer<float> trimImpulseResponse (const juce::AudioBuffer<float>& buffer)
{
    // -80 dB, an amplitude of 1e-4.
    const float threshold = std::pow (10.0f, -80.0f / 20.0f);
    const int length = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    int offsetBegin = length, offsetEnd = length;

    for (int c = 0; c < channels; ++c)
    {
        const float* d = buffer.getReadPointer (c);
        int leading = 0;
        while (leading < length && std::abs (d[leading]) < threshold)
            ++leading;

        int trailing = 0;
        while (trailing < length && std::abs (d[length - 1 - trailing]) < threshold)
            ++trailing;

        // Taking the smallest counts over all channels keeps every sample at or above the
        // threshold in any channel; e.g. 10 samples, loud only at 2 .. 6, give begin 2, end 3 and
        // 5 samples.
        offsetBegin = juce::jmin (offsetBegin, leading);
        offsetEnd = juce::jmin (offsetEnd, trailing);
    }

    // This is reached when every channel stays below the threshold throughout, and also with no
    // samples or no channels; the result is one silent sample per channel.
    if (offsetBegin == length)
    {
        juce::AudioBuffer<float> silent (channels, 1);
        silent.clear();
        return silent;
    }

    const int newLength = juce::jmax (1, length - offsetBegin - offsetEnd);
    juce::AudioBuffer<float> result (channels, newLength);
    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, buffer, c, offsetBegin, newLength);
    return result;
}

namespace
{
    /** The resampler's low-pass, in cycles per source sample: just below the lower of the two
        Nyquist frequencies, so that going down nothing folds back into the band. */
    double resamplingCutoff (double ratio) noexcept
    {
        // E.g. ratio 2 (48 kHz to 24 kHz) gives 0.23, while ratio 0.5 keeps 0.46.
        return 0.46 * juce::jmin (1.0, 1.0 / ratio);
    }

    /** Zero crossings of the interpolating sinc on each side of its centre. */
    constexpr int resamplingZeroCrossings = 16;
}

int resamplingReach (double sourceRate, double targetRate)
{
    const auto ratio = sourceRate / targetRate;

    if (! (ratio > 0.0 && std::isfinite (ratio)))
        return 0;

    // The sinc's zero crossings are 1 / (2 x cutoff) apart, so ratio 1 gives ceil (17.39) = 18 and
    // ratio 2 gives 35. A zero, negative or non-finite ratio gives 0.
    return (int) std::ceil (resamplingZeroCrossings / (2.0 * resamplingCutoff (ratio)));
}

int resampledLength (int length, double sourceRate, double targetRate)
{
    // E.g. 1000 samples from 44100 to 48000 Hz give 1088.4, rounded to 1088. An empty input still
    // gives 1, and a non-finite size gives 0.
    const double exactSize = juce::jmax (1.0, (double) length * targetRate / sourceRate);
    return std::isfinite (exactSize) ? juce::roundToInt (exactSize) : 0;
}

juce::AudioBuffer<float> resampleImpulseResponse (const juce::AudioBuffer<float>& buffer, double sourceRate, double targetRate)
{
    if (sourceRate == targetRate)
        return juce::AudioBuffer<float> (buffer);

    const double ratio = sourceRate / targetRate;
    const int finalSize = resampledLength (buffer.getNumSamples(), sourceRate, targetRate);
    const int channels = buffer.getNumChannels();

    juce::AudioBuffer<float> result (channels, finalSize);
    result.clear();

    if (finalSize == 0 || channels == 0)
        return result;

    // Band-limited interpolation: output sample m is the input, low-passed below both Nyquist
    // frequencies by a Blackman-windowed sinc, read at source position m x ratio. The kernel
    // sums to 1 across the input, so each output sample has the input's level and the
    // response keeps its frequency response in hertz once scaled by the rate ratio.
    const double cutoff = resamplingCutoff (ratio);
    const int reach = resamplingReach (sourceRate, targetRate);
    const int length = buffer.getNumSamples();

    // The Blackman window falls to zero at |t| = reach + 1, just past the last counted crossing;
    // at t = 0 the sinc's limit of 1 is used.
    const auto kernel = [cutoff, reach] (double t) noexcept
    {
        const auto x = t / (reach + 1);

        if (std::abs (x) >= 1.0)
            return 0.0;

        const auto window = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * x)
                          + 0.08 * std::cos (2.0 * juce::MathConstants<double>::pi * x);
        const auto phase = juce::MathConstants<double>::pi * 2.0 * cutoff * t;
        return 2.0 * cutoff * window * (t == 0.0 ? 1.0 : std::sin (phase) / phase);
    };

    for (int m = 0; m < finalSize; ++m)
    {
        const auto position = m * ratio;
        // Taps from floor (position) - reach to ceil (position) + reach cover every t with |t| <
        // reach + 1, where the kernel can be nonzero. Taps past the buffer's ends are dropped.
        // E.g. ratio 0.5, m 3: position 1.5, taps 0 .. 20.
        const int first = juce::jmax (0, (int) std::floor (position) - reach);
        const int last = juce::jmin (length - 1, (int) std::ceil (position) + reach);

        for (int n = first; n <= last; ++n)
        {
            // The weight depends only on position and n, so it is computed once for all channels.
            const auto weight = (float) kernel (position - n);

            for (int c = 0; c < channels; ++c)
                result.getWritePointer (c)[m] += weight * buffer.getReadPointer (c)[n];
        }
    }

    return result;
}

void makeMinimumPhase (juce::AudioBuffer<float>& buffer, MinimumPhaseWorkArea& work)
{
    using Complex = juce::dsp::Complex<float>;
    const int length = buffer.getNumSamples();
    // The length is 80 times the response, capped at 1920000, rounded up to a power of two, and at
    // least 32; e.g. 1000 samples use 131072 points. The long padding leaves little of the
    // cepstrum to wrap around.
    const int n = juce::jmax (32, juce::nextPowerOfTwo (juce::jmin (80 * length, 1920000)));

    // The FFT is rebuilt only when the size changes, and the work arrays only grow.
    if (work.fft == nullptr || work.fft->getSize() != n)
        work.fft = std::make_unique<FFT> (juce::roundToInt (std::log2 ((double) n)));

    if (work.a.size() < n)
    {
        work.a.resize (n);
        work.b.resize (n);
    }

    Complex* a = work.a.getRawDataPointer();
    Complex* b = work.b.getRawDataPointer();
    const int half = n / 2;
    const float floorMagnitude = 1e-12f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* x = buffer.getWritePointer (c);

        for (int k = 0; k < n; ++k)
            a[k] = k < length ? Complex (x[k], 0.0f) : Complex (0.0f, 0.0f);

        work.fft->perform (a, b, false);

        // log magnitude, mirrored: the real cepstrum's spectrum
        for (int k = 0; k <= half; ++k)
            b[k] = Complex (std::log (juce::jmax (std::abs (b[k]), floorMagnitude)), 0.0f);
        // This reads values the loop above already replaced, so that loop must finish first. The
        // result is an even, real spectrum, whose inverse is a real cepstrum.
        for (int k = half + 1; k < n; ++k)
            b[k] = Complex (b[n - k].real(), 0.0f);

        work.fft->perform (b, a, true);

        // fold the cepstrum onto the causal side
        for (int k = 0; k <= half; ++k)
            a[k] = Complex (a[k].real(), 0.0f);
        for (int k = half + 1; k < n; ++k)
            a[k] = Complex (0.0f, 0.0f);
        // c[0] and c[half] count once, 1 .. half - 1 twice, and the upper half not at all: the
        // cepstrum of the minimum-phase response with the same magnitude.
        for (int k = 1; k < half; ++k)
            a[k] = Complex (2.0f * a[k].real(), 0.0f);

        // The transform's real part is that response's log magnitude, and its imaginary part is
        // its phase.
        work.fft->perform (a, b, false);

        for (int k = 0; k <= half; ++k)
        {
            const float m = std::exp (b[k].real());
            const float phase = b[k].imag();
            b[k] = Complex (m * std::cos (phase), m * std::sin (phase));
        }
        // Conjugate symmetry makes the inverse real, so only its real part is read back.
        for (int k = half + 1; k < n; ++k)
            b[k] = std::conj (b[n - k]);

        work.fft->perform (b, a, true);

        // Only the first length samples are written back, so the buffer keeps its length and the
        // rest is dropped.
        for (int k = 0; k < length; ++k)
            x[k] = a[k].real();
    }
}

float normalisingGain (const juce::AudioBuffer<float>& buffer)
{
    float energy = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* d = buffer.getReadPointer (c);
        float sum = 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += d[i] * d[i];
        energy = juce::jmax (energy, sum);
    }

    // The loudest channel sets one gain for every channel, keeping their balance and bringing that
    // channel's energy to 1/64; e.g. energy 4 gives 0.0625. Near-silent input keeps gain 1.
    return energy < 1e-8f ? 1.0f : 0.125f / std::sqrt (energy);
}

void normaliseImpulseResponse (juce::AudioBuffer<float>& buffer)
{
    buffer.applyGain (normalisingGain (buffer));
}

} // namespace juce::tesk
