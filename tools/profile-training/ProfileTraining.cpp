// drift_owl_profile_training: runs the processor through a fixed programme so that an
// instrumented build counts where its time goes (cmake/ProfileGuided.cmake). The settings are
// the ones users meet most: the defaults at small and large blocks, HQ, a worn tape with every
// colouring turned up, and a mono input spread to fake stereo with ducking.
#include "processor/DriftowlAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

using namespace juce;

namespace
{
    struct Setting
    {
        const char* name;
        int blockSize;
        int numInputs;
        std::vector<std::pair<const char*, const char*>> values;
    };

    const std::vector<Setting> settings {
        { "defaults, blocks of 64", 64, 2, {} },
        { "defaults, blocks of 512", 512, 2, {} },
        { "HQ, blocks of 64", 64, 2, { { "HQ", "ON" } } },
        { "worn tape, blocks of 128", 128, 2,
          { { "SUSTAIN", "90" }, { "WOW", "100" }, { "FLUTTER", "100" }, { "TAPE_AGE", "100" },
            { "SIGNAL_LOSS", "100" }, { "HISS", "-30" }, { "HUM", "-40" }, { "LOOP_SNAP_DEPTH", "60" },
            { "VARISPEED_MOD_DEPTH", "30" }, { "DUCKING_AMOUNT", "50" }, { "TONE_BASS", "6" }, { "TONE_TREBLE", "-4" } } },
        { "mono in, fake stereo out, blocks of 256", 256, 1,
          { { "OUTPUT_FAKE_STEREO", "ON" }, { "DUCKING_AMOUNT", "80" }, { "DUCKING_DESTINATION", "MID" } } },
    };

    struct FixedTempo : AudioPlayHead
    {
        Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setIsPlaying (true);
            return info;
        }
    };

    /** Phrases of a tone with noise and clicks, and rests between them, so that the echoes,
        the ducking and the rests in silence all run. */
    void fillProgramme (AudioBuffer<float>& buffer, double rate)
    {
        Random random (7);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto playing = (i / 12000) % 3 != 2;
            const auto tone = playing ? 0.3 * std::sin (MathConstants<double>::twoPi * 220.0 * (double) i / rate) : 0.0;

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, (float) tone + (playing ? 0.05f * (2.0f * random.nextFloat() - 1.0f) : 0.0f)
                                            + (i % 24000 == 0 ? 0.8f : 0.0f));
        }
    }

    void run (const Setting& setting)
    {
        constexpr double rate = 48000.0;
        DriftowlAudioProcessor processor;
        FixedTempo playHead;

        for (const auto& [id, text] : setting.values)
            if (auto* parameter = processor.findParameter (id, true))
                parameter->setValueNotifyingHost (parameter->getValueForText (text));

        processor.setPlayHead (&playHead);
        processor.setPlayConfigDetails (setting.numInputs, 2, rate, setting.blockSize);
        processor.prepareToPlay (rate, setting.blockSize);

        AudioBuffer<float> programme (2, (int) rate * 3);
        fillProgramme (programme, rate);
        MidiBuffer midi;

        for (int start = 0; start + setting.blockSize <= programme.getNumSamples(); start += setting.blockSize)
        {
            AudioBuffer<float> block (programme.getArrayOfWritePointers(), 2, start, setting.blockSize);
            processor.processBlock (block, midi);
        }

        processor.releaseResources();
        processor.setPlayHead (nullptr);
        std::printf ("trained: %s\n", setting.name);
    }
}

int main()
{
    ScopedJuceInitialiser_GUI juce;

    for (const auto& setting : settings)
        run (setting);

    return 0;
}
