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

        // One pointer walks the first ring's lines from next's on (next lies inside the ring, so
        // there is at least one); the second ring lies a fixed distance away.
        const auto gap = rings[numRings - 1] - rings[0];
        const float* line = rings[0] + next;

        for (auto k = next;;)
        {
            __builtin_prefetch (line);

            if (numRings > 1)
                __builtin_prefetch (line + gap);

            if ((k += floatsPerLine) >= end)
                break;

            line += floatsPerLine;
        }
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
    };

    /** The extremes of two chains reduced side by side: lane 0 of highest and lowest is the
        first chain's, lane 1 the second's. */
    struct ChainExtremes
    {
        FloatQuad highest, lowest;

        ChainExtremes (const LaneExtremes& a, const LaneExtremes& b) noexcept
        {
            // (a0, b0, a1, b1) against (a2, b2, a3, b3), then lanes 2 and 3 against 0 and 1.
            const auto h = quad::max (quad::interleaveLow (a.highs, b.highs), quad::interleaveHigh (a.highs, b.highs));
            const auto l = quad::min (quad::interleaveLow (a.lows, b.lows), quad::interleaveHigh (a.lows, b.lows));
            highest = quad::max (h, quad::highHalves (h, h));
            lowest = quad::min (l, quad::highHalves (l, l));
        }
    };
}

/** Levels go four at a time into two chains of lane-wise extremes, each taking two quads a step
    one after the other (which needs no register copies between the steps): one ring sixteen
    samples a step, alternating between the chains; two rings eight samples each, a chain per
    ring. */
template <bool scaled, int numRings>
forcedinline void StereoMeterComponent::copyLevels (float* const* rings, const float* const* sources, int at, int from,
                                                   int count, float gain, LevelExtremes* extremes) noexcept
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

    float* const d0 = rings[0] + at;
    float* const d1 = rings[second] + at;
    const float* const s0 = sources[0] + from;
    const float* const s1 = sources[second] + from;
    int i = 0;

    // Paired stores need 8-byte aligned destinations, which the rings of one pass share: one
    // sample first when they are not.
    if (count >= 4 && (reinterpret_cast<uintptr_t> (d0) & 7) != 0)
    {
        c0.take (storeOne (d0, s0));

        if (numRings > 1)
            c1.take (storeOne (d1, s1));

        i = 1;
    }

    // The second ring and source as distances from the first: the step advances two pointers.
    const auto ringGap = d1 - d0;
    const auto sourceGap = s1 - s0;

    for (const auto end = count - stride; i <= end; i += stride)
    {
        float* const d = d0 + i;
        const float* const s = s0 + i;
        c0.take (storeQuad (d, s));
        c1.take (storeQuad (numRings == 1 ? d + 4 : d + ringGap, numRings == 1 ? s + 4 : s + sourceGap));
        c0.take (storeQuad (d + 8 / numRings, s + 8 / numRings));
        c1.take (storeQuad (numRings == 1 ? d + 12 : d + ringGap + 4, numRings == 1 ? s + 12 : s + sourceGap + 4));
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

    // The lanes never take a NaN: the chains of one ring merge in any order.
    const ChainExtremes chains (c0, c1);

    if (numRings == 1)
    {
        extremes[0] = { quad::maxFirst (chains.highest, chains.highest.spread<1>()).firstLane(),
                        quad::minFirst (chains.lowest, chains.lowest.spread<1>()).firstLane() };
    }
    else
    {
        extremes[0] = { chains.highest.firstLane(), chains.lowest.firstLane() };
        extremes[1] = { chains.highest.spread<1>().firstLane(), chains.lowest.spread<1>().firstLane() };
    }
}

/** A gain of exactly 1 skips the multiply, which changes no level. */
template <int numRings>
forcedinline void StereoMeterComponent::copyRun (float* const* rings, const float* const* sources, int at, int from,
                                                int count, float gain, LevelExtremes* extremes) noexcept
{
    if (gain == 1.0f)
        copyLevels<false, numRings> (rings, sources, at, from, count, gain, extremes);
    else
        copyLevels<true, numRings> (rings, sources, at, from, count, gain, extremes);
}

template <int numRings>
StereoMeterComponent::PushExtremes
StereoMeterComponent::copyWrappingSpan (float* const* rings, const float* const* sources,
                                        const SampleRing::WriteSpan& span, float gain) noexcept
{
    PushExtremes end, start;
    copyRun<numRings> (rings, sources, span.start, 0, span.firstPart, gain, end.rings);
    copyRun<numRings> (rings, sources, 0, span.firstPart, span.wrappedPart, gain, start.rings);

    // Neither run's extremes are NaN: they merge as the levels' own extremes.
    for (int r = 0; r < numRings; ++r)
        end.rings[r] = { jmax (end.rings[r].highest, start.rings[r].highest),
                         jmin (end.rings[r].lowest, start.rings[r].lowest) };

    return end;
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
    // reader held one back or one was pushed alone (rings of one size, as replaceRings makes them).
    const auto& left = *audioRings[0];
    auto& right = *audioRings[1];
    const auto pairable = left.capacity == right.capacity
                          && ((reinterpret_cast<uintptr_t> (audioBuffer.getReadPointer (0))
                               ^ reinterpret_cast<uintptr_t> (audioBuffer.getReadPointer (1))) & 7) == 0;

    // A reader only holds back a wrapped part: where the block ends before the rings' end, a
    // right ring at the same place with the same window plans it as the left one did.
    if (pairable && span.wrappedPart == 0 && span.start + span.firstPart < left.capacity
        && right.writePos.load (std::memory_order_relaxed) == span.start
        && right.window.load (std::memory_order_relaxed) == left.window.load (std::memory_order_relaxed))
    {
        pushLevels<2> (sources, 0, span, gain);
        return;
    }

    const auto rightSpan = right.planWrite (numSamples);

    if (pairable && span.start == rightSpan.start && span.firstPart == rightSpan.firstPart
        && span.wrappedPart == rightSpan.wrappedPart)
    {
        pushLevels<2> (sources, 0, span, gain);
        return;
    }

    pushLevels<1> (sources, 0, span, gain);
    pushLevels<1> (sources + 1, 1, rightSpan, gain);
}

template <int numRings>
void StereoMeterComponent::pushLevels (const float* const* sources, int firstRing, const SampleRing::WriteSpan span,
                                       float gain) noexcept
{
    const auto written = span.firstPart + span.wrappedPart;

    if (written <= 0)
        return;

    constexpr int second = numRings - 1;
    float* const* const channels = audioBuffer.getArrayOfWritePointers();
    float* const rings[] = { channels[firstRing], channels[firstRing + second] };
    SampleRing* const states[] = { audioRings[(size_t) firstRing].get(), audioRings[(size_t) (firstRing + second)].get() };
    const auto floor = silenceFloor;

    // Nearly every push lands in one run of the rings.
    PushExtremes extremes;

    if (span.wrappedPart == 0)
        copyRun<numRings> (rings, sources, span.start, 0, span.firstPart, gain, extremes.rings);
    else
        extremes = copyWrappingSpan<numRings> (rings, sources, span, gain);

    const auto keepExtremes = [this] (int ringIndex, LevelExtremes levels)
    {
        if (levels.lowest < runningMin[ringIndex].load (std::memory_order_relaxed))
            runningMin[ringIndex] = levels.lowest;

        if (levels.highest > runningMax[ringIndex].load (std::memory_order_relaxed))
            runningMax[ringIndex] = levels.highest;
    };

    states[0]->commitWrite (span);
    keepExtremes (firstRing, extremes.rings[0]);
    auto sound = extremes.rings[0].highest > floor;

    if (numRings > 1)
    {
        states[1]->commitWrite (span);
        keepExtremes (firstRing + 1, extremes.rings[1]);
        sound = sound || extremes.rings[1].highest > floor;
    }

    // The rings of one pass have the same capacity: the same span leaves them at the same place.
    prefetchNextWrite<numRings> (rings, states[0]->positionAfter (span), written, states[0]->capacity);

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
