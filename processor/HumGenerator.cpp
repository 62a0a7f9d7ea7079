#include "processor/HumGenerator.h"

HumGenerator::HumGenerator()
{
    filter.setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
    filter.setCutoffFrequency (350.0f);
}

void HumGenerator::prepare (double newSampleRate, int maximumBlockSize)
{
    filter.prepare (newSampleRate, 1);
    filter.setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
    filter.setCutoffFrequency (350.0f);
    sampleRate = newSampleRate;
    updateFrequency();
    level.reset (newSampleRate, 0.05);
    autoMuteGain.reset (newSampleRate, 0.1);
    humBuffer.setSize (1, juce::jmax (0, maximumBlockSize));
}

void HumGenerator::updateFrequency() noexcept
{
    increment = (sixtyHertz ? 60.0 : 50.0) * twoPi / sampleRate;
}

void HumGenerator::process (juce::AudioBuffer<float>& buffer, bool signalPresent, int numOutputChannels) noexcept
{
    autoMuteGain.setTargetValue (signalPresent || ! autoMute ? 1.0f : 0.0f);

    const int capacity = humBuffer.getNumSamples();
    if (capacity <= 0)
        return;

    const int numChannels = juce::jlimit (0, juce::jmin (2, buffer.getNumChannels()), numOutputChannels);
    const int numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += capacity)
    {
        // Fully muted: the hum is not generated and its phase stands still.
        if (isMutedAndIdle (signalPresent))
            return;

        const int length = juce::jmin (capacity, numSamples - start);
        generatePiece (length);
        addPiece (buffer, start, length, numChannels);
    }
}

void HumGenerator::generatePiece (int numSamples) noexcept
{
    auto* hum = humBuffer.getWritePointer (0);

    // The square wave is +1 or -1, so its product with the level is the level or its
    // negation exactly; the two are written at once instead of multiplied in a second pass.
    if (! level.isSmoothing())
    {
       #if DRIFT_OWL_SIMD_VECTOR
        makeSteadyPiece (hum, numSamples);
       #else
        const float high = level.getTargetValue();

        for (int i = 0; i < numSamples; ++i)
        {
            hum[i] = phase <= pi ? high : -high;
            phase = advance (phase);
        }

        filterPiece (hum, numSamples);
       #endif
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = level.getNextValue();
        hum[i] = phase <= pi ? gain : -gain;
        phase = advance (phase);
    }

    filterPiece (hum, numSamples);
}

#if DRIFT_OWL_SIMD_VECTOR
void HumGenerator::makeSteadyPiece (float* hum, int numSamples) noexcept
{
    // The square wave and the low-pass in one pass, four samples per step of the low-pass's
    // four-sample form. The phase steps one sample at a time as ever; but the wave changes
    // only where the phase passes pi, and wraps only where it reaches 2 pi, and between
    // wraps it only grows: four samples whose next phase is still on the side of the first
    // (at or below pi, or between pi and 2 pi) all take the first one's level, which goes
    // into the low-pass without spreading four inputs.
    const auto& steps = updateFourSamples();
    auto states = juce::tesk::FloatQuad::of (filter.getFirstState (0), filter.getSecondState (0), 0.0f, 0.0f);
    const float high = level.getTargetValue();
    const auto step = increment; // (a local, which the stores to the hum cannot alias)
    auto p = phase;
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const bool upper = p <= pi;
        const auto fourOn = ((p + step) + step + step) + step;

        if (upper ? fourOn <= pi : fourOn < twoPi)
        {
            steps.stepUniform (juce::tesk::FloatQuad::all (upper ? high : -high), states).store (hum + i);
            p = fourOn;
            continue;
        }

        alignas (16) float wave[4];

        for (auto& w : wave)
        {
            w = p <= pi ? high : -high;
            p = advance (p);
        }

        steps.step (juce::tesk::FloatQuad::loadAligned (wave), states).store (hum + i);
    }

    filter.setState (0, states.firstLane(), states.lane (1));

    // The last samples one at a time, with the filter's own steps.
    for (int k = i; k < numSamples; ++k)
    {
        hum[k] = p <= pi ? high : -high;
        p = advance (p);
    }

    phase = p;

    if (i < numSamples)
    {
        float* rest = hum + i;
        filter.process (juce::dsp::AudioBlock<float> (&rest, 1, (size_t) (numSamples - i)));
    }
}

const juce::tesk::FourSampleMap<2>::Loaded& HumGenerator::updateFourSamples() noexcept
{
    const auto core = filter.getCore();
    const float key[] = { core.g, core.dampingPlusG, core.norm };

    if (fourSamples.update (key, 3, [&core] (double x, double* z) noexcept
        {
            return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], core.g, core.dampingPlusG, core.norm, 1.0f, 0.0f, 0.0f);
        }))
        fourSampleSteps = juce::tesk::FourSampleMap<2>::Loaded (fourSamples);

    return fourSampleSteps;
}
#endif

void HumGenerator::filterPiece (float* hum, int numSamples) noexcept
{
    int done = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    // Whole runs of four samples in the low-pass's four-sample form, so that the recursion
    // waits on one step per four samples; the rest sample by sample from the states it leaves.
    if (const int numRuns = numSamples / 4; numRuns > 0)
    {
        const auto& steps = updateFourSamples();
        auto states = juce::tesk::FloatQuad::of (filter.getFirstState (0), filter.getSecondState (0), 0.0f, 0.0f);

        for (int run = 0; run < numRuns; ++run)
            steps.step (juce::tesk::FloatQuad::load (hum + 4 * run), states).store (hum + 4 * run);

        filter.setState (0, states.firstLane(), states.lane (1));
        done = 4 * numRuns;
    }
   #endif

    if (done < numSamples)
    {
        float* rest = hum + done;
        filter.process (juce::dsp::AudioBlock<float> (&rest, 1, (size_t) (numSamples - done)));
    }
}

void HumGenerator::addPiece (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept
{
    const auto* __restrict hum = humBuffer.getWritePointer (0);
    autoMuteGain.process (juce::dsp::AudioBlock<float> (humBuffer).getSubBlock (0, (size_t) numSamples));

    if (numChannels == 2)
    {
        // Both channels in one pass over the hum.
        auto* __restrict left = buffer.getWritePointer (0, startSample);
        auto* __restrict right = buffer.getWritePointer (1, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] += hum[i];
            right[i] += hum[i];
        }

        return;
    }

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (buffer.getWritePointer (c, startSample), hum, numSamples);
}
