#include "processor/HeadResponse.h"

#include <DriftOwlResources.h>

#include "dsp/StateVariableStep.h"

#include <cmath>
#include <cstring>
#include <utility>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

HeadResponse::HeadResponse()
{
    envelope.setAttackTime (150.0f);
    envelope.setReleaseTime (500.0f);
    envelope.updateAttackRelease();
    envelope.setInputGain (6.0f);

    // Trimmed, made minimum phase (no delay of its own) and normalised on the loader thread.
    convolution.loadImpulseResponse (DriftOwlResources::Head1_FrequencyResponse_wav,
                                     DriftOwlResources::Head1_FrequencyResponse_wavSize,
                                     1, 441000, 1, 1);

    // No ramp length yet, so this sets the value at once; the first preparation glides it
    // down to unity.
    gain.setTargetValue (std::pow (10.0f, 0.665f));
}

void HeadResponse::prepare (double sampleRate, int maximumBlockSize)
{
    chunkLength = juce::jlimit (1, maximumChunkLength, maximumBlockSize);

    convolution.setCrossfade (0.01, 0.0);
    convolution.prepare ({ sampleRate, (juce::uint32) chunkLength, 2 });
    convolution.reset();

    shelfDesign.setType (juce::tesk::SaturatingMultiModeFilter::highShelf);
    shelfDesign.setFrequency (8000.0f);
    shelfDesign.setQ (0.707f);
    shelfDesign.prepare (sampleRate, 1);
    designShelf (shelfDesign.getGain());

    // The mix weights glide over 0.05 s; a preparation puts each channel's shelf, at the gain
    // it last had, straight onto its weights.
    mixRampSteps = (int) std::floor (sampleRate * 0.05);

    for (auto& shelf : shelves)
    {
        if (shelfDesign.getGain() != shelf.gain)
            designShelf (shelf.gain);

        shelf.core = designCore;
        shelf.stateStep = designStep;
        shelf.mix[0].jumpTo (designTargets.low);
        shelf.mix[1].jumpTo (designTargets.band);
        shelf.mix[2].jumpTo (designTargets.high);
        resetShelf (shelf);
    }

    shelfLanesValid = false;

    envelope.prepare (sampleRate);
    envelope.reset (0.0f);

    gain.reset (sampleRate, 0.05);
    gain.setTargetValue (1.0f);

    sideChain.setSize (1, chunkLength);
    sideChain.clear();
    counters[0] = counters[1] = 0;
}

void HeadResponse::reset()
{
    convolution.reset();
    envelope.reset (0.0f);

    for (auto& shelf : shelves)
        resetShelf (shelf);

    counters[0] = counters[1] = 0;
}

bool HeadResponse::isConvolutionReady() const noexcept
{
    return convolution.hasEngine() && convolution.getLoadState() == juce::tesk::Convolution::LoadState::loaded;
}

void HeadResponse::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Before the first preparation, or without an engine, the signal passes unchanged.
    if (! enabled || chunkLength == 0 || ! convolution.hasEngine() || block.getNumChannels() == 0)
        return;

    const auto numSamples = block.getNumSamples();

    for (size_t start = 0; start < numSamples; start += (size_t) chunkLength)
        processChunk (block.getSubBlock (start, juce::jmin ((size_t) chunkLength, numSamples - start)));
}

void HeadResponse::processChunk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    auto head = block.getSubsetChannelBlock (0, numChannels);

    convolution.processSamples (head, head, false);

    if (gain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = gain.getNextValue();

            for (size_t c = 0; c < numChannels; ++c)
                head.getChannelPointer (c)[i] *= g;
        }
    }
    else if (gain.getTargetValue() != 1.0f)
    {
        head.multiplyBy (gain.getTargetValue());
    }

    // The envelope follows the mono sum of what the head plays.
    auto* side = sideChain.getWritePointer (0);

    if (numChannels == 2)
    {
        const auto* __restrict left = head.getChannelPointer (0);
        const auto* __restrict right = head.getChannelPointer (1);
        auto* __restrict sum = side;

        for (int i = 0; i < numSamples; ++i)
            sum[i] = (left[i] + right[i]) * 0.5f;
    }
    else
    {
        juce::FloatVectorOperations::copy (side, head.getChannelPointer (0), numSamples);
    }

    auto sideBlock = juce::dsp::AudioBlock<float> (sideChain).getSubBlock (0, (size_t) numSamples);
    envelope.process (sideBlock, sideBlock);

    // Quiet passages get up to +6 dB of treble above 8 kHz; each unit of envelope takes 18 dB
    // away. The shelf is recomputed every updateInterval samples per channel.
    if (numChannels == 2 && counters[0] == counters[1])
    {
        // Both channels update at the same samples with the same gain: compute it once and run
        // the two shelves side by side, in runs between the updates that change them.
        auto* dataLeft = head.getChannelPointer (0);
        auto* dataRight = head.getChannelPointer (1);
        int counter = counters[0];
        int runStart = 0;

        for (int i = 0; i < numSamples;)
        {
            if (counter == 0)
            {
                const auto shelfGain = shelfGainFor (side[i]);

                // An update to the gains the channels already have changes nothing, and the
                // run goes on through it.
                if (! (shelfGain == shelves[0].gain && shelfGain == shelves[1].gain))
                {
                    if (i > runStart)
                        runShelvesTogether (dataLeft + runStart, dataRight + runStart, i - runStart);

                    runStart = i;

                    // Channels whose shelves are alike (the usual case) stay alike: the right
                    // one takes the left one's new settings instead of working them out again.
                    const bool alike = shelves[0].gain == shelves[1].gain
                                    && std::memcmp (shelves[0].mix, shelves[1].mix, sizeof (shelves[0].mix)) == 0;
                    setShelfGain (shelves[0], shelfGain);

                    if (alike)
                    {
                        shelves[1].gain = shelves[0].gain;
                        shelves[1].core = shelves[0].core;
                        shelves[1].stateStep = shelves[0].stateStep;
                        std::memcpy (shelves[1].mix, shelves[0].mix, sizeof (shelves[0].mix));
                    }
                    else
                    {
                        setShelfGain (shelves[1], shelfGain);
                    }
                }
            }

            const int end = juce::jmin (numSamples, i + updateInterval - counter);
            counter = (counter + end - i) % updateInterval;
            i = end;
        }

        if (numSamples > runStart)
            runShelvesTogether (dataLeft + runStart, dataRight + runStart, numSamples - runStart);

        counters[0] = counters[1] = counter;
        return;
    }

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto& shelf = shelves[c];
        auto* data = head.getChannelPointer (c);
        auto& counter = counters[c];

        for (int i = 0; i < numSamples;)
        {
            if (counter == 0)
                setShelfGain (shelf, shelfGainFor (side[i]));

            const int end = juce::jmin (numSamples, i + updateInterval - counter);
            counter = (counter + end - i) % updateInterval;
            runShelf (shelf, data + i, end - i);
            i = end;
        }
    }
}

float HeadResponse::shelfGainFor (float envelopeValue) noexcept
{
    const auto db = 6.0f - 18.0f * juce::jlimit (0.0f, 2.0f, envelopeValue);

    if (db != lastDecibels)
    {
        lastDecibels = db;
        lastShelfGain = juce::Decibels::decibelsToGain (db, -100.0f);
    }

    return lastShelfGain;
}

void HeadResponse::setShelfGain (ShelfChannel& channel, float linearGain) noexcept
{
    if (linearGain == channel.gain)
        return;

    channel.gain = linearGain;
    shelfLanesValid = false;

    if (shelfDesign.getGain() != linearGain)
        designShelf (linearGain);

    channel.core = designCore;
    channel.stateStep = designStep;
    const float targets[] = { designTargets.low, designTargets.band, designTargets.high };

   #if JUCE_USE_SSE_INTRINSICS
    // The three weights' steps from one vector division, each lane the division setTarget does.
    if (mixRampSteps > 0)
    {
        alignas (16) float steps[4];
        const auto differences = _mm_sub_ps (_mm_setr_ps (targets[0], targets[1], targets[2], 0.0f),
                                             _mm_setr_ps (channel.mix[0].current, channel.mix[1].current, channel.mix[2].current, 0.0f));
        _mm_store_ps (steps, _mm_div_ps (differences, _mm_set1_ps ((float) mixRampSteps)));

        for (int k = 0; k < 3; ++k)
        {
            auto& m = channel.mix[k];

            // A NaN compares unequal and is taken.
            if (targets[k] != m.target)
            {
                m.target = targets[k];
                m.countdown = mixRampSteps;
                m.step = steps[k];
            }
        }

        return;
    }
   #endif

    for (int k = 0; k < 3; ++k)
        channel.mix[k].setTarget (targets[k], mixRampSteps);
}

void HeadResponse::designShelf (float linearGain) noexcept
{
    shelfDesign.setGain (linearGain);
    designCore = shelfDesign.getCore();
    designStep = StateStep::of (designCore);
    designTargets = shelfDesign.getMixTargets (0);
}

void HeadResponse::resetShelf (ShelfChannel& channel) noexcept
{
    channel.z1 = channel.z2 = 0.0f;

    for (auto& m : channel.mix)
        m.jumpTo (m.target);
}

void HeadResponse::MixRamp::setTarget (float newTarget, int steps) noexcept
{
    // A NaN compares unequal and is taken.
    if (newTarget == target)
        return;

    target = newTarget;
    countdown = steps;

    if (steps > 0)
        step = (newTarget - current) / (float) steps;
    else
        current = newTarget;
}

float HeadResponse::MixRamp::next() noexcept
{
    if (countdown <= 0)
        return target;

    // Not snapped to the target at the end: the next new target starts from the last value.
    current += step;
    --countdown;
    return current;
}

HeadResponse::StateStep HeadResponse::StateStep::of (const juce::tesk::SaturatingMultiModeFilter::Core& core) noexcept
{
    const auto g = (double) core.g, d = (double) core.dampingPlusG, h = (double) core.norm;
    const auto gh = g * h;
    const auto a11 = 1.0 - 2.0 * gh * d, a12 = -2.0 * gh, b1 = 2.0 * gh;
    const auto a21 = 2.0 * g * (1.0 - gh * d), a22 = 1.0 - 2.0 * g * gh, b2 = 2.0 * g * gh;
    return { (float) a11, (float) a12, (float) b1, (float) a21, (float) a22, (float) b2,
             (float) (a11 * a11 + a12 * a21), (float) (a11 * a12 + a12 * a22),
             (float) (a21 * a11 + a22 * a21), (float) (a21 * a12 + a22 * a22),
             (float) (a11 * b1 + a12 * b2), (float) (a21 * b1 + a22 * b2) };
}

namespace
{
/** The three outputs of a state-variable step (as the library's step computes them) and the
    next states by the step matrix. Value is float, or FloatPair for two channels at once. */
template <typename Value>
juce::tesk::StateVariableOutputsOf<Value> shelfStep (Value x, Value g, Value dampingPlusG, Value norm,
                                                    Value z1FromZ1, Value z1FromZ2, Value z1FromX,
                                                    Value z2FromZ1, Value z2FromZ2, Value z2FromX,
                                                    Value& z1, Value& z2) noexcept
{
    const auto hp = (x - z1 * dampingPlusG - z2) * norm;
    const auto bp = g * hp + z1;
    const auto lp = g * bp + z2;
    const auto next1 = (z1FromZ1 * z1 + z1FromZ2 * z2) + z1FromX * x;
    const auto next2 = (z2FromZ1 * z1 + z2FromZ2 * z2) + z2FromX * x;
    z1 = next1;
    z2 = next2;
    return { lp, bp, hp };
}
} // namespace

void HeadResponse::runShelf (ShelfChannel& channel, float* data, int numSamples) noexcept
{
    const auto core = channel.core;
    const auto m = channel.stateStep;
    auto z1 = channel.z1, z2 = channel.z2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = shelfStep (data[i], core.g, core.dampingPlusG, core.norm, m.z1FromZ1, m.z1FromZ2, m.z1FromX,
                                  m.z2FromZ1, m.z2FromZ2, m.z2FromX, z1, z2);
        const auto low = channel.mix[0].next();
        const auto band = channel.mix[1].next();
        const auto high = channel.mix[2].next();
        data[i] = low * y.lowPass + band * y.bandPass + high * y.highPass;
    }

    channel.z1 = z1;
    channel.z2 = z2;
}

void HeadResponse::buildShelfLanes() noexcept
{
    const auto& l = shelves[0];
    const auto& r = shelves[1];
    const auto& ml = l.stateStep;
    const auto& mr = r.stateStep;
    int index = 0;

    const auto set = [this, &index] (float a, float b, float c, float d) noexcept
    {
        auto* lanes = shelfLanes[index++];
        lanes[0] = a; lanes[1] = b; lanes[2] = c; lanes[3] = d;
    };
    const auto both = [&set] (float a, float b) noexcept { set (a, b, a, b); };

    both (l.core.g, r.core.g);                                       // 0
    both (l.core.dampingPlusG, r.core.dampingPlusG);
    both (l.core.norm, r.core.norm);
    set (1.0f, 1.0f, ml.z1FromZ1, mr.z1FromZ1);                      // 3: (z n, z n+1) from z n
    set (0.0f, 0.0f, ml.z1FromZ2, mr.z1FromZ2);
    set (0.0f, 0.0f, ml.z1FromX, mr.z1FromX);
    set (0.0f, 0.0f, ml.z2FromZ1, mr.z2FromZ1);
    set (1.0f, 1.0f, ml.z2FromZ2, mr.z2FromZ2);
    set (0.0f, 0.0f, ml.z2FromX, mr.z2FromX);
    both (ml.z1FromZ1Twice, mr.z1FromZ1Twice);                       // 9: z n+2 from z n
    both (ml.z1FromZ2Twice, mr.z1FromZ2Twice);
    both (ml.z2FromZ1Twice, mr.z2FromZ1Twice);
    both (ml.z2FromZ2Twice, mr.z2FromZ2Twice);
    both (ml.z1FromFirstX, mr.z1FromFirstX);                         // 13
    both (ml.z1FromX, mr.z1FromX);
    both (ml.z2FromFirstX, mr.z2FromFirstX);
    both (ml.z2FromX, mr.z2FromX);
    both (ml.z1FromZ1, mr.z1FromZ1);                                 // 17: one step
    both (ml.z1FromZ2, mr.z1FromZ2);
    both (ml.z2FromZ1, mr.z2FromZ1);
    both (ml.z2FromZ2, mr.z2FromZ2);
    jassert (index == 21);

    shelfLanesValid = true;
}

void HeadResponse::runShelvesTogether (float* left, float* right, int numSamples) noexcept
{
    using juce::tesk::FloatPair;
    auto& l = shelves[0];
    auto& r = shelves[1];

    // Each mix weight either glides through all the samples or stands at its target; a glide
    // that ends inside the run goes channel by channel.
    for (int k = 0; k < 3; ++k)
    {
        for (const auto* m : { &l.mix[k], &r.mix[k] })
        {
            if (m->countdown > 0 && m->countdown < numSamples)
            {
                runShelf (l, left, numSamples);
                runShelf (r, right, numSamples);
                return;
            }
        }
    }

    // A standing weight is its target plus steps of 0, which leave it as it is.
    const auto weight = [] (const MixRamp& m) noexcept { return m.countdown > 0 ? m.current : m.target; };
    const auto step = [] (const MixRamp& m) noexcept { return m.countdown > 0 ? m.step : 0.0f; };
    FloatPair w[3], s[3];

    for (int k = 0; k < 3; ++k)
    {
        w[k] = FloatPair::of (weight (l.mix[k]), weight (r.mix[k]));
        s[k] = FloatPair::of (step (l.mix[k]), step (r.mix[k]));
    }

    auto z1 = FloatPair::of (l.z1, r.z1), z2 = FloatPair::of (l.z2, r.z2);
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    if (! shelfLanesValid)
        buildShelfLanes();

    const auto row = [this] (int index) noexcept { return _mm_load_ps (shelfLanes[index]); };
    const FloatPair g { row (0) }, sum { row (1) }, norm { row (2) };
    const FloatPair z1FromZ1 { row (17) }, z1FromZ2 { row (18) }, z1FromX { row (14) };
    const FloatPair z2FromZ1 { row (19) }, z2FromZ2 { row (20) }, z2FromX { row (16) };

    // Two samples per step, all four lanes busy: (left n, right n, left n+1, right n+1). The
    // states of sample n+1 come from those of sample n by one step of the matrix, and the
    // states of sample n+2 from those of sample n by the squared matrix, so the recursion
    // carried from pair to pair is one multiplication and two additions deep. The outputs
    // and the mix glides are the one-sample loop's arithmetic.
    {
        const __m128 g4 = row (0), sum4 = row (1), norm4 = row (2);
        // (z n, z n+1) from z n duplicated: lanes 0 and 1 times 1 plus 0, lanes 2 and 3 one step
        const __m128 out11 = row (3), out12 = row (4), out1x = row (5);
        const __m128 out21 = row (6), out22 = row (7), out2x = row (8);
        // z n+2 from z n (lanes 0 and 1)
        const __m128 twice11 = row (9), twice12 = row (10), twice21 = row (11), twice22 = row (12);
        const __m128 first1 = row (13), second1 = row (14), first2 = row (15), second2 = row (16);

        __m128 s1 = z1.v, s2 = z2.v;
        __m128 glide[3] = { w[0].v, w[1].v, w[2].v };
        const __m128 glideStep[3] = { s[0].v, s[1].v, s[2].v };

        for (; i + 1 < numSamples; i += 2)
        {
            const __m128 leftPair = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (left + i)));
            const __m128 rightPair = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (right + i)));
            const __m128 x = _mm_unpacklo_ps (leftPair, rightPair);      // (xL n, xR n, xL n+1, xR n+1)
            const __m128 xFirstUp = _mm_movelh_ps (_mm_setzero_ps(), x);  // (0, 0, xL n, xR n)
            const __m128 xSecond = _mm_movehl_ps (x, x);                  // (xL n+1, xR n+1, ...)

            const __m128 d1 = _mm_movelh_ps (s1, s1), d2 = _mm_movelh_ps (s2, s2);
            const __m128 z1Out = _mm_add_ps (_mm_add_ps (_mm_mul_ps (out11, d1), _mm_mul_ps (out12, d2)), _mm_mul_ps (out1x, xFirstUp));
            const __m128 z2Out = _mm_add_ps (_mm_add_ps (_mm_mul_ps (out21, d1), _mm_mul_ps (out22, d2)), _mm_mul_ps (out2x, xFirstUp));

            const __m128 n1 = _mm_add_ps (_mm_add_ps (_mm_mul_ps (twice11, s1), _mm_mul_ps (twice12, s2)),
                                          _mm_add_ps (_mm_mul_ps (first1, x), _mm_mul_ps (second1, xSecond)));
            const __m128 n2 = _mm_add_ps (_mm_add_ps (_mm_mul_ps (twice21, s1), _mm_mul_ps (twice22, s2)),
                                          _mm_add_ps (_mm_mul_ps (first2, x), _mm_mul_ps (second2, xSecond)));
            s1 = n1;
            s2 = n2;

            const __m128 hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (z1Out, sum4)), z2Out), norm4);
            const __m128 bp = _mm_add_ps (_mm_mul_ps (g4, hp), z1Out);
            const __m128 lp = _mm_add_ps (_mm_mul_ps (g4, bp), z2Out);

            __m128 mix[3];
            for (int k = 0; k < 3; ++k)
            {
                const __m128 a = _mm_add_ps (glide[k], glideStep[k]);
                const __m128 b = _mm_add_ps (a, glideStep[k]);
                mix[k] = _mm_movelh_ps (a, b);
                glide[k] = b;
            }

            const __m128 y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (mix[0], lp), _mm_mul_ps (mix[1], bp)), _mm_mul_ps (mix[2], hp));
            const __m128 byChannel = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 2, 0)); // (yL n, yL n+1, yR n, yR n+1)
            _mm_storel_pi (reinterpret_cast<__m64*> (left + i), byChannel);
            _mm_storeh_pi (reinterpret_cast<__m64*> (right + i), byChannel);
        }

        z1.v = s1;
        z2.v = s2;
        for (int k = 0; k < 3; ++k)
            w[k].v = glide[k];
    }
   #else
    const auto g = FloatPair::of (l.core.g, r.core.g);
    const auto sum = FloatPair::of (l.core.dampingPlusG, r.core.dampingPlusG);
    const auto norm = FloatPair::of (l.core.norm, r.core.norm);
    const auto& ml = l.stateStep;
    const auto& mr = r.stateStep;
    const auto z1FromZ1 = FloatPair::of (ml.z1FromZ1, mr.z1FromZ1), z1FromZ2 = FloatPair::of (ml.z1FromZ2, mr.z1FromZ2);
    const auto z1FromX = FloatPair::of (ml.z1FromX, mr.z1FromX), z2FromZ1 = FloatPair::of (ml.z2FromZ1, mr.z2FromZ1);
    const auto z2FromZ2 = FloatPair::of (ml.z2FromZ2, mr.z2FromZ2), z2FromX = FloatPair::of (ml.z2FromX, mr.z2FromX);
   #endif

    for (; i < numSamples; ++i)
    {
        const auto y = shelfStep (FloatPair::of (left[i], right[i]), g, sum, norm, z1FromZ1, z1FromZ2, z1FromX,
                                  z2FromZ1, z2FromZ2, z2FromX, z1, z2);
        w[0] = w[0] + s[0];
        w[1] = w[1] + s[1];
        w[2] = w[2] + s[2];
        const auto out = w[0] * y.lowPass + w[1] * y.bandPass + w[2] * y.highPass;
        left[i] = out.first();
        right[i] = out.second();
    }

    l.z1 = z1.first(); r.z1 = z1.second();
    l.z2 = z2.first(); r.z2 = z2.second();

    for (int k = 0; k < 3; ++k)
    {
        for (auto [m, value] : { std::pair { &l.mix[k], w[k].first() }, std::pair { &r.mix[k], w[k].second() } })
        {
            if (m->countdown > 0)
            {
                m->current = value;
                m->countdown -= numSamples;
            }
        }
    }
}
