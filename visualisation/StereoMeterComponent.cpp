#include "visualisation/StereoMeterComponent.h"

#include "dsp/FloatQuad.h"

#include <cmath>

// 64-bit targets store two ring samples per relaxed atomic store.
#if defined (__x86_64__) || defined (_M_X64)
 #define DRIFT_OWL_PAIRED_RING_STORES 1
#endif

namespace juce::tesk
{

namespace
{
    float toDecibels (float value, float floorDb) noexcept
    {
        return value > 0.0f ? jmax (floorDb, 20.0f * std::log10 (value)) : floorDb;
    }

    /** The ring is far larger than the caches keep between two blocks: fetches the lines the
        next block of the same size will write from index next on, so that its stores do not
        wait for memory. Long blocks stream through the ring, which the processor's own
        prefetching follows, so only the start of the next write is fetched. */
    template <int numRings>
    void prefetchNextWrite (float* const* rings, int next, int written, int capacity) noexcept
    {
        constexpr int floatsPerLine = 16, maximumLines = 16;
        const auto end = jmin (capacity, next + jmin (written, floatsPerLine * maximumLines) + floatsPerLine - 1);

        for (int k = next; k < end; k += floatsPerLine)
            for (int r = 0; r < numRings; ++r)
                __builtin_prefetch (rings[r] + k);
    }
}

StereoMeterComponent::StereoMeterComponent (float silenceFloorToUse)
    : AudioVisualisationComponent (numMeterChannels),
      silenceFloor (silenceFloorToUse)
{
    for (int c = 0; c < numMeterChannels; ++c)
    {
        runningMin[c] = 10.0f;
        runningMax[c] = 0.0f;
        windowMin[c] = 10.0f;
        windowMax[c] = 0.0f;
        windowRms[c] = 0.0f;
    }

    // Ready before the first display start gives them their real settings.
    ballistics.prepare (60.0, numMeterChannels);
    rmsEnvelope.prepare (60.0);

    auto s = getVisualisationSettings();
    s.windowInMs = true;
    s.windowLength = 50.0;
    s.attackMs = 50.0f;
    s.releaseMs = 400.0f;
    setVisualisationSettings (s);
}

StereoMeterComponent::~StereoMeterComponent()
{
    // Stop here, while this class's state still exists, rather than in the base's destructor.
    stopAudio();
    stopAnalysis();
    stopDisplay();
}

void StereoMeterComponent::mouseDown (const MouseEvent&)
{
    resetAnalysis();
}

//==============================================================================
void StereoMeterComponent::resetAudioBuffers()
{
    bool minMode;
    {
        const ScopedLock sl (meterSettingsLock);
        minMode = meterSettings.minMode;
    }

    const ScopedLock analysis (analysisLock);
    const RingLock::ScopedLockType audio (audioLock);

    for (auto& ring : audioRings)
    {
        ring->writePos = 0;
        ring->readGuard = ring->capacity;
    }

    for (int c = 0; c < audioBuffer.getNumChannels(); ++c)
        FloatVectorOperations::fill (audioBuffer.getWritePointer (c), minMode ? 1.0f : 0.0f, audioBuffer.getNumSamples());
}

void StereoMeterComponent::resetAnalysis()
{
    AudioVisualisationComponent::resetAnalysis();

    for (int c = 0; c < numMeterChannels; ++c)
    {
        runningMin[c] = 10.0f;
        windowMin[c] = 10.0f;
        runningMax[c] = 0.0f;
        windowMax[c] = 0.0f;
        windowRms[c] = 0.0f;
    }
}

void StereoMeterComponent::resetDisplay()
{
    bool minMode;
    {
        const ScopedLock sl (meterSettingsLock);
        minMode = meterSettings.minMode;
    }

    ballistics.reset (minMode ? 1.0f : 0.0f);
    rmsEnvelope.reset (0.0f);
    clip = false;
}

void StereoMeterComponent::startRefreshTimer()
{
    AudioVisualisationComponent::startRefreshTimer();

    const auto s = getVisualisationSettings();
    const auto rate = (double) jmax (1, s.refreshRateHz);

    ballistics.setAttackTime (0.001f);
    ballistics.setReleaseTime (jlimit (10.0f, 500000.0f, s.releaseMs));
    ballistics.setDualRelease (false);
    ballistics.prepare (rate, numMeterChannels);

    rmsEnvelope.setAttackTime (jlimit (0.01f, 1000.0f, s.attackMs));
    rmsEnvelope.setReleaseTime (s.releaseMs);
    rmsEnvelope.setSquareRoot (true);
    rmsEnvelope.prepare (rate);
}

//==============================================================================
namespace
{
    /** Lane-wise extremes of levels. max (v, m) is v > m ? v : m and min (v, m) is v < m ? v : m,
        so that a NaN level keeps the extremes, as jmax and jmin do: the lanes never take a NaN
        and reduce to the same extremes in any order. */
    struct LaneExtremes
    {
        FloatQuad highs = FloatQuad::zero(), lows = FloatQuad::all (100000.0f);

        void take (FloatQuad levels) noexcept
        {
            highs = quad::max (levels, highs);
            lows = quad::min (levels, lows);
        }

        void take (const LaneExtremes& other) noexcept
        {
            highs = quad::max (other.highs, highs);
            lows = quad::min (other.lows, lows);
        }

        float highest() const noexcept
        {
            const auto h = quad::max (highs, quad::highHalves (highs, highs));
            return quad::maxFirst (h, h.spread<1>()).firstLane();
        }

        float lowest() const noexcept
        {
            const auto l = quad::min (lows, quad::highHalves (lows, lows));
            return quad::minFirst (l, l.spread<1>()).firstLane();
        }
    };
}

/** Levels go four at a time into two chains of lane-wise extremes, each taking two quads a step
    one after the other (which needs no register copies between the steps): one ring sixteen
    samples a step, alternating between the chains; two rings eight samples each, a chain per
    ring. A gain of exactly 1 skips the multiply, which changes no level. */
template <bool scaled, int numRings>
forcedinline void StereoMeterComponent::copyLevels (float* const* rings, const float* const* sources,
                                                   const SampleRing::WriteSpan& span, float gain,
                                                   LevelExtremes* extremes) noexcept
{
    static_assert (numRings == 1 || numRings == 2);
    constexpr int second = numRings - 1;
    constexpr int stride = 16 / numRings;
    const auto signMask = quad::bitsAsFloats (IntQuad::all (0x7fffffff));
    const auto g = FloatQuad::all (gain);
    LaneExtremes c0, c1;

    // Each store goes straight from the register: a round trip through memory would stall on
    // store forwarding.
    const auto storeQuad = [&] (float* destination, const float* source)
    {
        auto v = FloatQuad::load (source);
        v = quad::bitAnd (scaled ? g * v : v, signMask);

       #if DRIFT_OWL_PAIRED_RING_STORES
        storeSamplePair (destination, v.lowPairBits());
        storeSamplePair (destination + 2, v.highPairBits());
       #else
        storeSample (destination, v.firstLane());
        storeSample (destination + 1, v.spread<1>().firstLane());
        storeSample (destination + 2, v.spread<2>().firstLane());
        storeSample (destination + 3, v.spread<3>().firstLane());
       #endif

        return v;
    };

    const auto storeOne = [&] (float* destination, const float* source)
    {
        const auto value = std::abs (scaled ? gain * *source : *source);
        storeSample (destination, value);
        return FloatQuad::all (value);
    };

    // The span is at most two runs of the rings: their end, then their start.
    for (int run = 0, numRuns = span.wrappedPart > 0 ? 2 : 1; run < numRuns; ++run)
    {
        const auto at = run == 0 ? span.start : 0;
        const auto from = run == 0 ? 0 : span.firstPart;
        const auto count = run == 0 ? span.firstPart : span.wrappedPart;
        float* const d0 = rings[0] + at;
        float* const d1 = rings[second] + at;
        const float* const s0 = sources[0] + from;
        const float* const s1 = sources[second] + from;
        int i = 0;

        // Paired stores need 8-byte aligned destinations, which the rings of one pass share:
        // one sample first when they are not.
        if (count >= 4 && (reinterpret_cast<uintptr_t> (d0) & 7) != 0)
        {
            c0.take (storeOne (d0, s0));

            if (numRings > 1)
                c1.take (storeOne (d1, s1));

            i = 1;
        }

        for (const auto end = count - stride; i <= end; i += stride)
        {
            c0.take (storeQuad (d0 + i, s0 + i));
            c1.take (storeQuad ((numRings == 1 ? d0 + 4 : d1) + i, (numRings == 1 ? s0 + 4 : s1) + i));
            c0.take (storeQuad (d0 + i + 8 / numRings, s0 + i + 8 / numRings));
            c1.take (storeQuad ((numRings == 1 ? d0 + 12 : d1 + 4) + i, (numRings == 1 ? s0 + 12 : s1 + 4) + i));
        }

        for (; i + 4 <= count; i += 4)
        {
            c0.take (storeQuad (d0 + i, s0 + i));

            if (numRings > 1)
                c1.take (storeQuad (d1 + i, s1 + i));
        }

        for (; i < count; ++i)
        {
            c0.take (storeOne (d0 + i, s0 + i));

            if (numRings > 1)
                c1.take (storeOne (d1 + i, s1 + i));
        }
    }

    // The lanes never take a NaN: the chains of one ring merge in any order.
    if (numRings == 1)
        c0.take (c1);

    extremes[0] = { c0.highest(), c0.lowest() };

    if (numRings > 1)
        extremes[1] = { c1.highest(), c1.lowest() };
}

void StereoMeterComponent::pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain)
{
    if (! isPositiveAndBelow (ringIndex, jmin (numMeterChannels, (int) audioRings.size()))
        || block.getNumChannels() == 0)
        return;

    const float* source = block.getChannelPointer (0);
    pushLevels<1> (&source, ringIndex, audioRings[(size_t) ringIndex]->planWrite ((int) block.getNumSamples()), gain);
}

void StereoMeterComponent::pushBlock (const dsp::AudioBlock<float>& block, float gain)
{
    // Each channel into its own ring, as the per-channel push does, without a call per channel.
    const auto channels = jmin ((int) block.getNumChannels(), (int) audioRings.size(), (int) numMeterChannels);

    if (channels <= 0)
        return;

    const auto numSamples = (int) block.getNumSamples();
    const float* const sources[] = { block.getChannelPointer (0), block.getChannelPointer ((size_t) channels - 1) };
    const auto span = audioRings[0]->planWrite (numSamples);

    if (channels == 1)
    {
        pushLevels<1> (sources, 0, span, gain);
        return;
    }

    // Both rings in one pass where they take the block at the same places, as they do unless a
    // reader held one back or one was pushed alone.
    const auto rightSpan = audioRings[1]->planWrite (numSamples);

    if (span.start == rightSpan.start && span.firstPart == rightSpan.firstPart && span.wrappedPart == rightSpan.wrappedPart
        && ((reinterpret_cast<uintptr_t> (audioBuffer.getReadPointer (0))
             ^ reinterpret_cast<uintptr_t> (audioBuffer.getReadPointer (1))) & 7) == 0)
    {
        pushLevels<2> (sources, 0, span, gain);
        return;
    }

    pushLevels<1> (sources, 0, span, gain);
    pushLevels<1> (sources + 1, 1, rightSpan, gain);
}

template <int numRings>
void StereoMeterComponent::pushLevels (const float* const* sources, int firstRing, const SampleRing::WriteSpan& span,
                                       float gain) noexcept
{
    const auto written = span.firstPart + span.wrappedPart;

    if (written <= 0)
        return;

    constexpr int second = numRings - 1;
    float* const rings[] = { audioBuffer.getWritePointer (firstRing), audioBuffer.getWritePointer (firstRing + second) };
    LevelExtremes extremes[2];

    if (gain == 1.0f)
        copyLevels<false, numRings> (rings, sources, span, gain, extremes);
    else
        copyLevels<true, numRings> (rings, sources, span, gain, extremes);

    auto sound = false;

    const auto finish = [&] (int r)
    {
        const auto ringIndex = firstRing + r;
        audioRings[(size_t) ringIndex]->commitWrite (span);

        if (extremes[r].lowest < runningMin[ringIndex].load (std::memory_order_relaxed))
            runningMin[ringIndex] = extremes[r].lowest;

        if (extremes[r].highest > runningMax[ringIndex].load (std::memory_order_relaxed))
            runningMax[ringIndex] = extremes[r].highest;

        sound = sound || extremes[r].highest > silenceFloor;
    };

    finish (0);

    if (numRings > 1)
        finish (1);

    auto next = span.start + written;
    const auto capacity = audioRings[(size_t) firstRing]->capacity;

    if (next >= capacity)
        next -= capacity;

    prefetchNextWrite<numRings> (rings, next, written, capacity);

    // Anything above the floor ends a rest on the master clock.
    if (sound)
        noteSound();
}

void StereoMeterComponent::analyseAudio()
{
    if (buffersResized.exchange (false))
    {
        startAnalysis();
        startDisplay();
    }

    float minima[numMeterChannels], maxima[numMeterChannels], rmsValues[numMeterChannels];
    const auto channels = jmin (numMeterChannels, (int) audioRings.size(), audioBuffer.getNumChannels());

    for (int c = 0; c < numMeterChannels; ++c)
    {
        minima[c] = 1.0e6f;
        maxima[c] = 0.0f;
        rmsValues[c] = 0.0f;

        if (c >= channels)
            continue;

        auto& ring = *audioRings[(size_t) c];
        const auto span = ring.planRead();
        const auto* samples = audioBuffer.getReadPointer (c);
        auto sumOfSquares = 0.0f;

        // The writer does not wrap round past the start of the window while it is read.
        ring.readGuard.store (span.start, std::memory_order_release);

        for (int i = 0; i < span.length; ++i)
        {
            auto index = span.start + i;

            if (index >= ring.capacity)
                index -= ring.capacity;

            const auto x = loadSample (samples + index);
            minima[c] = jmin (minima[c], x);
            maxima[c] = jmax (maxima[c], x);
            sumOfSquares += x * x;
        }

        ring.readGuard.store (ring.capacity, std::memory_order_release);

        if (span.length > 0)
            rmsValues[c] = std::sqrt (sumOfSquares / (float) span.length);
    }

    for (int c = 0; c < numMeterChannels; ++c)
    {
        windowMin[c] = minima[c];
        windowMax[c] = maxima[c];
        windowRms[c] = rmsValues[c];
    }
}

//==============================================================================
void StereoMeterComponent::updateBallistics()
{
    const auto s = getMeterSettings();

    for (int c = 0; c < numMeterChannels; ++c)
    {
        if (! s.minMode)
        {
            const auto maximum = windowMax[c].load();
            const auto rmsValue = windowRms[c].load();
            level[c] = ballistics.processSample (c, maximum <= silenceFloor ? 0.0f : maximum);
            peak[c] = runningMax[c].load();
            rms[c] = rmsEnvelope.processSample (c, rmsValue <= silenceFloor ? 0.0f : rmsValue);
        }
        else
        {
            const auto input = windowMin[c].load();
            peak[c] = runningMin[c].load();
            rms[c] = windowRms[c].load();

            if (input < 1.0e-10f)
            {
                ballistics.processSample (c, 1.0f);
                level[c] = 0.0f;
            }
            else
            {
                level[c] = 1.0f / ballistics.processSample (c, 1.0f / input);
            }
        }
    }

    ballistics.snapToZero();
    rmsEnvelope.snapToZero();
}

void StereoMeterComponent::paintVisualisation (Graphics& g)
{
    updateBallistics();
    paintMeter (g);
}

void StereoMeterComponent::paintMeter (Graphics& g)
{
    const auto s = getMeterSettings();
    const auto look = getMeterLook();
    const auto width = currentWidth.load();
    const auto height = currentHeight.load();
    const auto now = Time::currentTimeMillis();
    const auto range = s.maxDb - s.minDb;

    // Fills the part of the bar that a value in dB reaches, rising from the bottom.
    auto fillRising = [&g, &s, range] (Rectangle<int> bar, float valueDb)
    {
        if (valueDb >= s.maxDb)
        {
            g.fillRect (bar);
        }
        else if (valueDb > s.minDb)
        {
            const auto f = (valueDb - s.minDb) / range;
            const auto e = roundToInt ((float) bar.getHeight() * (1.0f - f));
            g.fillRect (bar.getX(), bar.getY() + e, bar.getWidth(), jmax (bar.getHeight() - e, 0));
        }
    };

    const auto textBand = s.showText ? jmin (height, roundToInt ((float) height * look.textBandFraction)) : 0;
    const auto remaining = height - textBand;

    for (int c = 0; c < numMeterChannels; ++c)
    {
        const auto columnX = c == 0 ? 0 : width / 2;
        const auto columnWidth = width - width / 2;
        const Rectangle<int> bar (columnX + 6, textBand + 4, jmax (columnWidth - 4, 0) - 8, jmax (remaining, 0) - 8);
        const auto hasBar = bar.getWidth() > 0 && bar.getHeight() > 0;

        const auto levelDb = toDecibels (level[c], -200.0f);
        const auto rmsDb = toDecibels (rms[c], -200.0f);

        if (s.showLevelBar)
        {
            g.setColour (look.colours[barBackgroundColour]);

            if (hasBar)
                g.fillRect (bar);

            if (! s.minMode)
            {
                if (levelDb >= s.maxDb)
                {
                    clip = true;
                    clipTimeMs = now;
                }
                else if ((double) (now - clipTimeMs) / 1000.0 >= (double) s.clipHoldSeconds)
                {
                    clip = false;
                }

                g.setColour (look.colours[clip ? clippedLevelBarColour : levelBarColour]);

                if (hasBar)
                    fillRising (bar, levelDb);
            }
            else
            {
                g.setColour (look.colours[clippedLevelBarColour]);

                if (hasBar)
                {
                    if (levelDb <= s.minDb)
                    {
                        g.fillRect (bar);
                    }
                    else if (levelDb < s.maxDb)
                    {
                        const auto f = (levelDb - s.minDb) / range;
                        const auto d = roundToInt ((float) bar.getHeight() * f);
                        g.fillRect (bar.getX(), bar.getY(), bar.getWidth(), jmax (bar.getHeight() - d, 0));
                    }
                }
            }

            if (s.showText)
            {
                g.setColour (look.colours[peakTextColour]);
                g.setFont (look.font);
                g.drawFittedText (getPeakText (peak[c]),
                                  Rectangle<int> (columnX + 2, 0, jmax (columnWidth - 4, 0), jmax (textBand, 0)),
                                  Justification::centred, 1);
            }
        }

        if (s.showRmsBar && ! s.minMode)
        {
            g.setColour (look.colours[clip ? clippedRmsBarColour : rmsBarColour]);

            if (hasBar)
                fillRising (bar, rmsDb + s.rmsOffsetDb);
        }
    }
}

String StereoMeterComponent::getPeakText (float peakValue)
{
    return String (toDecibels (peakValue, -300.0f), 1) + " dB";
}

//==============================================================================
StereoMeterComponent::MeterSettings StereoMeterComponent::getMeterSettings() const
{
    const ScopedLock sl (meterSettingsLock);
    return meterSettings;
}

void StereoMeterComponent::setMeterSettings (const MeterSettings& newSettings)
{
    const ScopedLock sl (meterSettingsLock);
    meterSettings = newSettings;
}

StereoMeterComponent::MeterLook StereoMeterComponent::getMeterLook() const
{
    const ScopedLock sl (meterSettingsLock);
    return meterLook;
}

} // namespace juce::tesk
