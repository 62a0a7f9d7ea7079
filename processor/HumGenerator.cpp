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
        const float high = level.getTargetValue();
        const float low = -high;

        for (int i = 0; i < numSamples; ++i)
        {
            hum[i] = phase <= pi ? high : low;
            phase += increment;
            while (phase >= twoPi)
                phase -= twoPi;
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = level.getNextValue();
        hum[i] = phase <= pi ? gain : -gain;
        phase += increment;
        while (phase >= twoPi)
            phase -= twoPi;
    }
}

void HumGenerator::filterPiece (float* hum, int numSamples) noexcept
{
    int done = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    // Whole runs of four samples in the low-pass's four-sample form, so that the recursion
    // waits on one step per four samples; the rest sample by sample from the states it leaves.
    if (const int numRuns = numSamples / 4; numRuns > 0)
    {
        const auto core = filter.getCore();
        const float key[] = { core.g, core.dampingPlusG, core.norm };
        fourSamples.update (key, 3, [&core] (double x, double* z) noexcept
        {
            return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], core.g, core.dampingPlusG, core.norm, 1.0f, 0.0f, 0.0f);
        });

        const juce::tesk::FourSampleMap<2>::Loaded steps (fourSamples);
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
    auto* hum = humBuffer.getWritePointer (0);
    filterPiece (hum, numSamples);
    autoMuteGain.process (juce::dsp::AudioBlock<float> (humBuffer).getSubBlock (0, (size_t) numSamples));

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (buffer.getWritePointer (c, startSample), hum, numSamples);
}
