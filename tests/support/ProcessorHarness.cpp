#include "support/ProcessorHarness.h"

using namespace juce;

Optional<AudioPlayHead::PositionInfo> ProcessorHarness::TempoPlayHead::getPosition() const
{
    PositionInfo info;

    if (bpm.has_value())
        info.setBpm (*bpm);

    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setIsPlaying (true);
    return info;
}

ProcessorHarness::ProcessorHarness() : processor (std::make_unique<DriftowlAudioProcessor>())
{
    processor->setPlayHead (&playHead);
}

ProcessorHarness::~ProcessorHarness()
{
    processor->setPlayHead (nullptr);
}

void ProcessorHarness::set (const String& parameterID, const String& text)
{
    auto* parameter = processor->findParameter (parameterID, true);
    jassert (parameter != nullptr);

    auto value = parameter->getValueForText (text);

    // Discrete parameters are also set from their own value texts ("ON", "1/8 D").
    if (parameter->isDiscrete())
    {
        const auto steps = jmax (2, parameter->getNumSteps());

        for (int i = 0; i < steps; ++i)
            if (parameter->getText ((float) i / (float) (steps - 1), 0) == text)
                value = (float) i / (float) (steps - 1);
    }

    parameter->setValueNotifyingHost (value);
}

void ProcessorHarness::setNormalised (const String& parameterID, float normalisedValue)
{
    auto* parameter = processor->findParameter (parameterID, true);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (normalisedValue);
}

void ProcessorHarness::makeNeutral()
{
    set ("WOW", "0");
    set ("FLUTTER", "0");
    set ("LOOP_SNAP_DEPTH", "0");
    set ("HISS", "OFF");
    set ("HUM", "OFF");
    set ("SIGNAL_LOSS", "0");
    set ("TAPE_AGE", "0");
    set ("MIX", "100");
}

void ProcessorHarness::prepare (double rate, int size, int numInputChannels)
{
    sampleRate = rate;
    blockSize = size;
    processor->setPlayConfigDetails (numInputChannels, 2, rate, size);
    processor->prepareToPlay (rate, size);

    // The head response's engine is built on the convolution's loader thread, and until a
    // block installs it the wet path runs without the head's response. A host's first blocks
    // come in real time; a test renders seconds of audio in milliseconds, so it would hear the
    // engine arrive at a moment that depends on the machine's load. It waits for it instead.
    const auto& head = processor->tapeEngine.tapeDelay.headResponse;

    for (int attempt = 0; attempt < 5000 && ! head.isResponseLoaded(); ++attempt)
        Thread::sleep (2);
}

void ProcessorHarness::process (AudioBuffer<float>& buffer, int size)
{
    const auto step = size > 0 ? size : blockSize;
    MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += step)
    {
        AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                  jmin (step, buffer.getNumSamples() - start));
        processor->processBlock (block, midi);
    }
}

AudioBuffer<float> ProcessorHarness::renderImpulse (int numSamples, float height)
{
    AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();

    for (int c = 0; c < processor->getTotalNumInputChannels(); ++c)
        buffer.setSample (c, 0, height);

    process (buffer);
    return buffer;
}

int ProcessorHarness::peakIndex (const AudioBuffer<float>& buffer, int channel, int start, int end)
{
    int best = start;
    float bestValue = -1.0f;

    for (int i = jmax (0, start); i < jmin (end, buffer.getNumSamples()); ++i)
    {
        const auto v = std::abs (buffer.getSample (channel, i));

        if (v > bestValue)
        {
            bestValue = v;
            best = i;
        }
    }

    return best;
}
