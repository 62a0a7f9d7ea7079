// drift-owl-render: runs a WAV file through the plug-in's processor, as a host would, and
// writes the result. Parameters are given by identifier and value text, or from a preset file.
//
//   drift-owl-render input.wav output.wav [--bpm 120] [--block 512] [--tail 2.0]
//                    [--preset file.hbp] [--set ID=TEXT]... [--list]
#include "processor/DriftowlAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

using namespace juce;

namespace
{
    /** A play head that reports a fixed tempo in 4/4 and a running transport. */
    class FixedTempoPlayHead : public AudioPlayHead
    {
    public:
        // The tempo is fixed for the whole run; only samplePosition changes, and main sets it
        // before each block.
        explicit FixedTempoPlayHead (double bpmToUse) : bpm (bpmToUse) {}

        // Builds a new PositionInfo on every call from bpm and the current samplePosition, and
        // always reports a playing transport.
        Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samplePosition);
            info.setIsPlaying (true);
            return info;
        }

        double bpm;
        // The first sample of the block about to be processed, counted from the start of the file.
        int64 samplePosition = 0;
    };

    // Prints the message with the tool's prefix and returns 1, so callers can write return fail
    // (...) to use it as main's exit code.
    int fail (const String& message)
    {
        std::cerr << "drift-owl-render: " << message << std::endl;
        return 1;
    }

    /** The normalised value for a text: one of a discrete parameter's own value texts
        ("ON", "1/8 D", "60 Hz"), else whatever the parameter reads from the text. */
    float valueForText (AudioProcessorParameter& parameter, const String& text)
    {
        // For a discrete parameter, the display text of each step is tried first, compared
        // case-insensitively with the trimmed input text.
        if (parameter.isDiscrete())
        {
            // At least two steps, so steps - 1 below is never zero. For example, 5 steps give the
            // values 0, 0.25, 0.5, 0.75 and 1.
            const auto steps = jmax (2, parameter.getNumSteps());

            for (int i = 0; i < steps; ++i)
            {
                const auto value = (float) i / (float) (steps - 1);

                if (parameter.getText (value, 0).equalsIgnoreCase (text.trim()))
                    return value;
            }
        }

        // Used when no step text matched or the parameter is continuous: the parameter parses the
        // text itself.
        return parameter.getValueForText (text);
    }

    void listParameters (DriftowlAudioProcessor& processor)
    {
        // Lists only parameters of the custom parameter class, each printed as identifier =
        // display text.
        for (auto* p : processor.getParameters())
            if (auto* custom = dynamic_cast<tesk::CustomAudioParameterGeneral*> (p))
                std::cout << custom->getParameterID() << " = " << custom->getDisplayText (true) << std::endl;
    }
}

int main (int argc, char** argv)
{
    ScopedJuceInitialiser_GUI juce;

    StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (String::fromUTF8 (argv[i]));

    double bpm = 120.0, tailSeconds = 2.0;
    int blockSize = 512;
    File presetFile;
    StringArray settings, positional;
    bool list = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the following argument and advances i. Past the end it yields an empty string,
        // which parses as 0 and so fails the range check below for --bpm and --block.
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : String(); };

        if (a == "--bpm") bpm = next().getDoubleValue();
        else if (a == "--block") blockSize = next().getIntValue();
        else if (a == "--tail") tailSeconds = next().getDoubleValue();
        else if (a == "--preset") presetFile = File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--set") settings.add (next());
        else if (a == "--list") list = true;
        else if (a.startsWith ("--")) return fail ("unknown option " + a);
        else positional.add (a);
    }

    // Created before any file checks, so --list can print the defaults without input or output
    // paths.
    DriftowlAudioProcessor processor;

    if (list)
    {
        listParameters (processor);
        return 0;
    }

    if (positional.size() != 2)
        return fail ("usage: drift-owl-render input.wav output.wav [--bpm 120] [--block 512] [--tail 2.0] "
                     "[--preset file.hbp] [--set ID=TEXT]... [--list]");

    // The negated comparisons also reject NaN, because every comparison with NaN is false.
    if (blockSize < 1 || blockSize > 65536 || ! (bpm > 0.0) || ! (tailSeconds >= 0.0))
        return fail ("block size, tempo or tail out of range");

    const auto inputFile = File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    const auto outputFile = File::getCurrentWorkingDirectory().getChildFile (positional[1]);

    AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<AudioFormatReader> reader (formats.createReaderFor (inputFile));

    if (reader == nullptr)
        return fail ("cannot read " + inputFile.getFullPathName());

    const auto sampleRate = reader->sampleRate;
    // Clamped to 1..2: a file with more channels is read through its first two only.
    const auto inputChannels = jlimit (1, 2, (int) reader->numChannels);
    const auto inputLength = (int) reader->lengthInSamples;
    // The tail appends silence after the input so that processing continues past its end; for
    // example, 2.0 s at 48000 Hz adds 96000 samples.
    const auto totalLength = inputLength + (int) (tailSeconds * sampleRate);

    // Always two channels to match the stereo output bus. Processing runs in place, so this buffer
    // ends up holding the output.
    AudioBuffer<float> audio (2, totalLength);
    audio.clear();
    // Reads the file's right channel only when the file has more than one channel.
    reader->read (&audio, 0, inputLength, 0, true, inputChannels > 1);

    // The preset is loaded before the --set values, so a --set value overrides the preset for that
    // parameter.
    if (presetFile != File() && ! processor.loadPreset (presetFile))
        return fail ("cannot load preset " + presetFile.getFullPathName());

    for (const auto& setting : settings)
    {
        // Splits at the first '=': "HEAD_1_PAN=-40" gives the id HEAD_1_PAN and the text -40, and
        // any later '=' stays in the text.
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.findParameter (id, true);

        // A setting with no '=' is rejected even if its whole text names a parameter.
        if (parameter == nullptr || ! setting.containsChar ('='))
            return fail ("unknown parameter setting " + setting + " (see --list)");

        parameter->setValueNotifyingHost (valueForText (*parameter, text));
    }

    const auto inputSet = inputChannels == 1 ? AudioChannelSet::mono() : AudioChannelSet::stereo();
    // The channel counts and bus layout follow the input file and are set before prepareToPlay.
    processor.setPlayConfigDetails (inputChannels, 2, sampleRate, blockSize);
    AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputSet);
    layout.outputBuses.add (AudioChannelSet::stereo());
    processor.setBusesLayout (layout);

    FixedTempoPlayHead playHead (bpm);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    MidiBuffer midi;

    // The last block may be short: 1000 samples in blocks of 512 run as 512 and then 488.
    for (int start = 0; start < totalLength; start += blockSize)
    {
        const auto n = jmin (blockSize, totalLength - start);
        // A view into the shared buffer with no copy, so each processed block overwrites its own
        // input.
        AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
        playHead.samplePosition = start;
        processor.processBlock (block, midi);
    }

    processor.releaseResources();

    // Deleted first because JUCE's createOutputStream positions an existing file at its end and
    // would append to it.
    outputFile.deleteFile();
    std::unique_ptr<OutputStream> stream (outputFile.createOutputStream());
    WavAudioFormat wav;
    std::unique_ptr<AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);

    if (writer == nullptr)
        return fail ("cannot write " + outputFile.getFullPathName());

    stream.release();   // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (audio, 0, totalLength))
        return fail ("writing " + outputFile.getFullPathName() + " failed");

    return 0;
}
