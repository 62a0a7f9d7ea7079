/*
 * Runs the tape colour chain on a block in place and prepares, resets and seeds its stages.
 * prepare gives each stage the sample rate and block size, fixes the signal-loss, crosstalk and
 * scrape settings, then resets. process always runs wow and flutter, modulation noise and scrape,
 * and runs the rest only while colouring is on. shapeNoiseAhead draws the modulation noise early
 * and records its length in noiseAhead, which the next process call uses once and clears.
 */
#include "processor/TapeCharacter.h"

#include <cmath>

void TapeCharacter::prepare (double sampleRate, int maximumBlockSize)
{
    wowFlutter.prepare (sampleRate, maximumBlockSize);
    modulationNoise.prepare (sampleRate, maximumBlockSize);
    scrape.prepare (sampleRate, maximumBlockSize);
    saturation.prepare (sampleRate, maximumBlockSize);
    headResponse.prepare (sampleRate, maximumBlockSize);
    dynamics.prepare (sampleRate);
    crosstalk.prepare (sampleRate, maximumBlockSize);
    hiss.prepare (sampleRate, maximumBlockSize);
    responseEQ.prepare (sampleRate);
    signalLoss1.prepare (sampleRate, maximumBlockSize);
    signalLoss2.prepare (sampleRate, maximumBlockSize);
    // The first filter's cutoff wanders slowly (noise low-passed at 1 Hz, bass boosted 45 dB),
    // the second faster (10 Hz, 35 dB).
    signalLoss1.setNoiseSettings (1.0f, std::pow (10.0f, 2.25f));
    signalLoss2.setNoiseSettings (10.0f, std::pow (10.0f, 1.75f));

    // 10^-1.25 is 20 log10 of -25 dB, so the crosstalk is mixed at about 0.056.
    crosstalk.setGain (std::pow (10.0f, -1.25f));
    scrape.setDepth (0.005f);
    headResponse.enabled = true;

    // Resetting after the settings starts every stage from its reset state under them.
    reset();
}

void TapeCharacter::process (const juce::dsp::AudioBlock<float>& block, bool drySignalPresent) noexcept
{
    // The modulation noise is drawn first and filtered alongside the wow and flutter noise.
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());

    const auto ahead = noiseAhead;
    // Cleared at once, so noise shaped ahead serves only this call; a later call without
    // shapeNoiseAhead draws its own.
    noiseAhead = 0;

    if (ahead != 0)
    {
        // Drawn and shaped ahead, with the wow and flutter noise.
        jassert (ahead == block.getNumSamples() && numChannels > 0);
        wowFlutter.process (block, &modulationNoise);
        modulationNoise.applyShapedNoise (block);
    }
    else if (numChannels > 0 && block.getNumSamples() <= modulationNoise.getCapacity())
    {
        modulationNoise.drawNoise (numChannels, block.getNumSamples());
        wowFlutter.process (block, &modulationNoise);
        modulationNoise.applyShapedNoise (block);
    }
    else
    {
        wowFlutter.process (block);
        modulationNoise.process (block);
    }

    scrape.process (block);

    // With colouring off, the chain ends after scrape.
    if (! colouring)
        return;

    saturation.process (block);
    headResponse.process (block);
    dynamics.process (block);
    crosstalk.process (block);
    hiss.process (block, drySignalPresent);
    responseEQ.process (block);
    SignalLossFilter::processPair (signalLoss1, signalLoss2, block);
}

WowFlutterModulator::NoiseShaper TapeCharacter::shapeNoiseAhead (size_t numChannels, size_t numSamples) noexcept
{
    jassert (canShapeNoiseAhead (numSamples) && numChannels > 0);
    // Limited to two channels, as process limits them, so both agree on what was drawn.
    numChannels = juce::jmin ((size_t) 2, numChannels);
    noiseAhead = modulationNoise.drawNoise (numChannels, numSamples);
    return wowFlutter.shapeNoiseAhead (&modulationNoise, numChannels, numSamples);
}

void TapeCharacter::reset()
{
    wowFlutter.reset();
    modulationNoise.reset();
    saturation.reset();
    headResponse.reset();
    dynamics.reset();
    crosstalk.reset();
    hiss.reset();
    responseEQ.reset();
    signalLoss1.reset();
    signalLoss2.reset();
}

void TapeCharacter::setRandomSeeds (juce::int64 seed) noexcept
{
    wowFlutter.setRandomSeed (seed);
    // Each stage gets a different offset, so no two random sequences match.
    modulationNoise.setRandomSeed (seed + 1);
    hiss.setRandomSeed (seed + 2);
    signalLoss1.setRandomSeed (seed + 3);
    signalLoss2.setRandomSeed (seed + 4);
}
