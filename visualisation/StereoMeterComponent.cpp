#include "visualisation/StereoMeterComponent.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
 // 64-bit builds store two ring samples per relaxed atomic store.
 #if defined (__x86_64__) || defined (_M_X64)
  #define DRIFT_OWL_PAIRED_RING_STORES 1
 #endif
#endif

namespace juce::tesk
{

namespace
{
    float toDecibels (float value, float floorDb) noexcept
    {
        return value > 0.0f ? jmax (floorDb, 20.0f * std::log10 (value)) : floorDb;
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
/** Stores |gain x| of count samples into the ring and widens the block's extremes.
    Levels are taken four or eight at a time: lane-wise extremes that skip NaN as the scalar
    comparisons do, then reduced, which gives the same extremes in any order. A gain of
    exactly 1 skips the multiply, which changes no level. */
template <bool scaled>
void StereoMeterComponent::copyLevels (float* destination, const float* source, int count, float gain,
                                       float& maximumSoFar, float& minimumSoFar) noexcept
{
    // Local copies: the ring stores could alias the references, which would keep them in memory.
    auto blockMax = maximumSoFar;
    auto blockMin = minimumSoFar;
    int i = 0;

    const auto storeOne = [&] (int index)
    {
        const auto value = std::abs (scaled ? gain * source[index] : source[index]);
        storeSample (destination + index, value);
        blockMax = jmax (blockMax, value);
        blockMin = jmin (blockMin, value);
    };

   #if JUCE_USE_SSE_INTRINSICS
    if (count >= 4)
    {
       #if DRIFT_OWL_PAIRED_RING_STORES
        // Paired stores need an 8-byte aligned destination: one sample first when it is not.
        if ((reinterpret_cast<uintptr_t> (destination) & 7) != 0)
            storeOne (i++);
       #endif

        const auto signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto g = _mm_set1_ps (gain);
        auto maxima = _mm_set1_ps (blockMax);
        auto minima = _mm_set1_ps (blockMin);
        auto maxima2 = maxima;
        auto minima2 = minima;

        const auto step = [&] (int at, __m128& highs, __m128& lows)
        {
            auto v = _mm_loadu_ps (source + at);

            if (scaled)
                v = _mm_mul_ps (g, v);

            v = _mm_and_ps (v, signMask);

            // Each store goes straight from the register: a round trip through memory
            // would stall on store forwarding.
           #if DRIFT_OWL_PAIRED_RING_STORES
            const auto bits = _mm_castps_si128 (v);
            storeSamplePair (destination + at, (uint64) _mm_cvtsi128_si64 (bits));
            storeSamplePair (destination + at + 2, (uint64) _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (bits, bits)));
           #else
            storeSample (destination + at,     _mm_cvtss_f32 (v));
            storeSample (destination + at + 1, _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))));
            storeSample (destination + at + 2, _mm_cvtss_f32 (_mm_movehl_ps (v, v)));
            storeSample (destination + at + 3, _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))));
           #endif

            // maxps (v, m) is v > m ? v : m and minps (v, m) is v < m ? v : m: a NaN level
            // keeps the extreme, as jmax and jmin do.
            highs = _mm_max_ps (v, highs);
            lows = _mm_min_ps (v, lows);
        };

        // Eight at a time into two sets of lanes, then four.
        for (; i + 8 <= count; i += 8)
        {
            step (i, maxima, minima);
            step (i + 4, maxima2, minima2);
        }

        if (i + 4 <= count)
        {
            step (i, maxima, minima);
            i += 4;
        }

        maxima = _mm_max_ps (maxima, maxima2);
        minima = _mm_min_ps (minima, minima2);

        // The lanes started at the extremes so far and never take a NaN: their extremes are
        // the block's, reduced in registers.
        maxima = _mm_max_ps (maxima, _mm_movehl_ps (maxima, maxima));
        minima = _mm_min_ps (minima, _mm_movehl_ps (minima, minima));
        blockMax = _mm_cvtss_f32 (_mm_max_ss (maxima, _mm_shuffle_ps (maxima, maxima, _MM_SHUFFLE (1, 1, 1, 1))));
        blockMin = _mm_cvtss_f32 (_mm_min_ss (minima, _mm_shuffle_ps (minima, minima, _MM_SHUFFLE (1, 1, 1, 1))));
    }
   #endif

    for (; i < count; ++i)
        storeOne (i);

    maximumSoFar = blockMax;
    minimumSoFar = blockMin;
}

void StereoMeterComponent::pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain)
{
    if (! isPositiveAndBelow (ringIndex, jmin (numMeterChannels, (int) audioRings.size()))
        || block.getNumChannels() == 0)
        return;

    pushLevels (block.getChannelPointer (0), (int) block.getNumSamples(), ringIndex, gain);
}

void StereoMeterComponent::pushBlock (const dsp::AudioBlock<float>& block, float gain)
{
    // Each channel into its own ring, as the per-channel push does, without a call per channel.
    const auto channels = jmin ((int) block.getNumChannels(), (int) audioRings.size(), (int) numMeterChannels);
    const auto numSamples = (int) block.getNumSamples();

    for (int c = 0; c < channels; ++c)
        pushLevels (block.getChannelPointer ((size_t) c), numSamples, c, gain);
}

void StereoMeterComponent::pushLevels (const float* source, int numSamples, int ringIndex, float gain) noexcept
{
    auto& ring = *audioRings[(size_t) ringIndex];
    const auto span = ring.planWrite (numSamples);
    const auto written = span.firstPart + span.wrappedPart;

    if (written <= 0)
        return;

    auto* destination = audioBuffer.getWritePointer (ringIndex);
    auto blockMax = 0.0f;
    auto blockMin = 100000.0f;

    // The span is at most two runs of the ring: its end, then its start.
    if (gain == 1.0f)
    {
        copyLevels<false> (destination + span.start, source, span.firstPart, gain, blockMax, blockMin);

        if (span.wrappedPart > 0)
            copyLevels<false> (destination, source + span.firstPart, span.wrappedPart, gain, blockMax, blockMin);
    }
    else
    {
        copyLevels<true> (destination + span.start, source, span.firstPart, gain, blockMax, blockMin);

        if (span.wrappedPart > 0)
            copyLevels<true> (destination, source + span.firstPart, span.wrappedPart, gain, blockMax, blockMin);
    }

    ring.commitWrite (span);

   #if JUCE_USE_SSE_INTRINSICS
    // The ring is far larger than the caches keep between two blocks: fetch the lines the
    // next block of the same size will write now, so that its stores do not wait for memory.
    // Long blocks stream through the ring, which the processor's own prefetching follows, so
    // only the start of the next write is fetched.
    {
        auto next = span.start + written;
        if (next >= ring.capacity)
            next -= ring.capacity;

        const auto* base = audioBuffer.getReadPointer (ringIndex);
        constexpr int floatsPerLine = 16, maximumLines = 16;
        const auto end = jmin (ring.capacity, next + jmin (written, floatsPerLine * maximumLines) + floatsPerLine - 1);

        for (int k = next; k < end; k += floatsPerLine)
            _mm_prefetch (reinterpret_cast<const char*> (base + k), _MM_HINT_T0);
    }
   #endif

    if (blockMin < runningMin[ringIndex].load (std::memory_order_relaxed))
        runningMin[ringIndex] = blockMin;

    if (blockMax > runningMax[ringIndex].load (std::memory_order_relaxed))
        runningMax[ringIndex] = blockMax;

    // Anything above the floor ends a rest on the master clock.
    if (blockMax > silenceFloor)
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
