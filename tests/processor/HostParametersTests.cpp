// The processor's identity and its 64 host parameters as hosts see them.
#include "processor/DriftowlAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace host_parameters_tests
{

using namespace juce;
using tesk::CustomAudioParameterGeneral;

namespace
{
    // One row of the expected host-facing texts for one parameter; the first two fields are
    // compared with what getParameterID and getName (100) return.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        const char* defaultText;   // full display text at the default value
        const char* minText;       // value text at normalised 0
        const char* maxText;       // value text at normalised 1
    };

    // Host order: the index in this table is the parameter's host index.
    const ParameterRow expectedParameters[] = {
        { "HEAD_1_ACTIVE", "Head 1 Active", "ON", "OFF", "ON" },
        { "HEAD_2_ACTIVE", "Head 2 Active", "ON", "OFF", "ON" },
        { "HEAD_3_ACTIVE", "Head 3 Active", "ON", "OFF", "ON" },
        { "INPUT", "Input", "0.0 dB", "-24.0", "24.0" },
        { "OUTPUT", "Output", "0.0 dB", "-24.0", "24.0" },
        { "SUSTAIN", "Sustain", "10.0 %", "0.0", "100.0" },
        { "MIX", "Mix", "50.0 %", "0.0", "100.0" },
        { "POWER", "Power", "ON", "OFF", "ON" },
        { "HQ", "HQ", "OFF", "OFF", "ON" },
        { "ERASE_TAPE", "Erase Tape", "OFF", "OFF", "ON" },
        { "HEAD_1_DELAY_TIME", "Head 1 Delay Time", "120.0 ms", "25.0", "1199.0" },
        { "HEAD_2_DELAY_TIME", "Head 2 Delay Time", "240.0 ms", "25.0", "1199.0" },
        { "HEAD_3_DELAY_TIME", "Head 3 Delay Time", "360.0 ms", "25.0", "1199.0" },
        { "HEAD_1_TIME_SYNC", "Head 1 Time Sync", "1/16", "1/32", "1/1" },
        { "HEAD_2_TIME_SYNC", "Head 2 Time Sync", "1/8", "1/32", "1/1" },
        { "HEAD_3_TIME_SYNC", "Head 3 Time Sync", "1/8 D", "1/32", "1/1" },
        { "HEAD_1_TIME_IS_SYNCED", "Head 1 Time Is Synced", "YES", "NO", "YES" },
        { "HEAD_2_TIME_IS_SYNCED", "Head 2 Time Is Synced", "YES", "NO", "YES" },
        { "HEAD_3_TIME_IS_SYNCED", "Head 3 Time Is Synced", "YES", "NO", "YES" },
        { "HEAD_1_PAN", "Head 1 Pan", "0.0 %", "-100.0", "100.0" },
        { "HEAD_2_PAN", "Head 2 Pan", "0.0 %", "-100.0", "100.0" },
        { "HEAD_3_PAN", "Head 3 Pan", "0.0 %", "-100.0", "100.0" },
        { "HEAD_1_VOL", "Head 1 Volume", "0.0 dB", "-24.0", "24.0" },
        { "HEAD_2_VOL", "Head 2 Volume", "0.0 dB", "-24.0", "24.0" },
        { "HEAD_3_VOL", "Head 3 Volume", "0.0 dB", "-24.0", "24.0" },
        { "HEAD_1_HPF", "Head 1 High-Pass Filter", "20.00 Hz", "20.00", "20.00k" },
        { "HEAD_2_HPF", "Head 2 High-Pass Filter", "20.00 Hz", "20.00", "20.00k" },
        { "HEAD_3_HPF", "Head 3 High-Pass Filter", "20.00 Hz", "20.00", "20.00k" },
        { "HEAD_1_LPF", "Head 1 Low-Pass Filter", "20.00 kHz", "20.00", "20.00k" },
        { "HEAD_2_LPF", "Head 2 Low-Pass Filter", "20.00 kHz", "20.00", "20.00k" },
        { "HEAD_3_LPF", "Head 3 Low-Pass Filter", "20.00 kHz", "20.00", "20.00k" },
        { "HUM", "Hum", "-70.0 dB", "OFF", "0.0" },
        { "HUM_AUTOMUTE", "Hum Auto-Mute", "ON", "OFF", "ON" },
        { "HUM_HZ", "Hum Hz", "50 Hz", "50 Hz", "60 Hz" },
        { "VARISPEED_AMOUNT", "Varispeed Amount", "0.0 %", "-10.0", "10.0" },
        { "VARISPEED_SMOOTH", "Varispeed Smooth", "50.0 %", "0.0", "100.0" },
        { "VARISPEED_MOD_DEPTH", "Varispeed Mod Depth", "0.0 %", "0.0", "100.0" },
        { "VARISPEED_MOD_FREQUENCY", "Varispeed Mod Frequency", "2.0 Hz", "0.1", "10.0" },
        { "VARISPEED_WAVEFORM", "Varispeed Waveform", "Sine", "Sine", "Triangle" },
        { "TAPE_AGE", "Tape Age", "50.0 %", "0.0", "100.0" },
        { "HISS", "Tape Hiss", "-60.0 dB", "OFF", "0.0" },
        { "HISS_AUTOMUTE", "Tape His Auto-Mute", "ON", "OFF", "ON" },
        { "HISS_STEREO", "Hiss Stereo", "STEREO", "MONO", "STEREO" },
        { "WOW", "Wow", "50.0 %", "0.0", "100.0" },
        { "FLUTTER", "Flutter", "50.0 %", "0.0", "100.0" },
        { "SIGNAL_LOSS", "Signal Loss", "50.0 %", "0.0", "100.0" },
        { "LOOP_SNAP_DEPTH", "Loop Snap Depth", "10.0 %", "0.0", "100.0" },
        { "MID_VOL", "Mid Volume", "0.0 dB", "-24.0", "24.0" },
        { "SIDE_VOL", "Side Volume", "0.0 dB", "-24.0", "24.0" },
        { "OUTPUT_MONO", "Output Mono", "OFF", "OFF", "ON" },
        { "OUTPUT_STEREO", "Output Stereo", "ON", "OFF", "ON" },
        { "OUTPUT_FAKE_STEREO", "Output Fake Stereo", "OFF", "OFF", "ON" },
        { "TONE_BASS", "Tone Bass", "0.0 dB", "-12.0", "12.0" },
        { "TONE_TREBLE", "Tone Treble", "0.0 dB", "-12.0", "12.0" },
        { "HPF", "High-Pass Filter", "20.00 Hz", "20.00", "20.00k" },
        { "LPF", "Low-Pass Filter", "20.00 kHz", "20.00", "20.00k" },
        { "DUCKING_AMOUNT", "Ducking Amount", "0.0 %", "0.0", "100.0" },
        { "DUCKING_SMOOTH", "Ducking Smooth", "50.0 %", "0.0", "100.0" },
        { "DUCKING_DESTINATION", "Ducking Destination", "STEREO", "STEREO", "MID" },
        { "RESERVED_0", "Reserved 0", "0.0", "0.0", "1.0" },
        { "RESERVED_1", "Reserved 1", "0.0", "0.0", "1.0" },
        { "RESERVED_2", "Reserved 2", "0.0", "0.0", "1.0" },
        { "RESERVED_3", "Reserved 3", "0.0", "0.0", "1.0" },
        { "RESERVED_4", "Reserved 4", "0.0", "0.0", "1.0" },
    };

    // Fetches the parameter at a host index as the custom parameter class, so the tests can reach
    // its fields and text methods as well as the base interface.
    CustomAudioParameterGeneral& parameterAt (DriftowlAudioProcessor& processor, int index)
    {
        // dynamic_cast gives null for a parameter of any other class, so the expectation below
        // records a failure for any entry in the processor's list that is not a
        // CustomAudioParameterGeneral.
        auto* p = dynamic_cast<CustomAudioParameterGeneral*> (processor.getParameters()[index]);
        EXPECT_NE (p, nullptr);
        return *p;
    }
}

// Walks the processor's parameter list and the table side by side, index by index, checking
// identity, texts and starting value for each entry.
TEST (HostParameters, ListsTheSixtyFourParametersInHostOrderWithTheirTexts)
{
    DriftowlAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The table length must match the processor, and the next check also pins both at 64, so a
    // table and processor that shrink together still fail.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedParameters));
    ASSERT_EQ (parameters.size(), 64);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = expectedParameters[i];
        auto& p = parameterAt (processor, i);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p.getParameterID(), row.id);
        // The parameter's own index must equal its position in getParameters, which keeps the host
        // order and the indices the listeners receive the same.
        EXPECT_EQ (p.getParameterIndex(), i);
        EXPECT_EQ (p.getName (100), row.name);
        // getDisplayText (true) includes the unit, as in "0.0 dB", while getText below gives the
        // bare value, as in "-24.0" at normalised 0.
        EXPECT_EQ (p.getDisplayText (true), row.defaultText);
        EXPECT_EQ (p.getText (0.0f, 0), row.minText);
        EXPECT_EQ (p.getText (1.0f, 0), row.maxText);
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        // The initial value of every parameter is its default.
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());
        // The stored initial normalised value must also equal the default, so the value, the
        // default and the initial value all agree for every parameter.
        EXPECT_FLOAT_EQ (p.initialNormalisedValue, p.getDefaultValue());
    }
}

// Each flag is checked on every parameter in both directions: listed parameters must carry it and
// all others must not.
TEST (HostParameters, OnlyMixAndHqAreExcludedFromPresetsAndOnlyFiltersUseEngineeringText)
{
    DriftowlAudioProcessor processor;
    // Only these two parameters are expected to be left out of presets.
    const StringArray excluded { "MIX", "HQ" };
    // The eight filter frequencies, per head and overall, are the only parameters with engineering
    // notation, which gives texts such as "20.00k".
    const StringArray engineering { "HEAD_1_HPF", "HEAD_2_HPF", "HEAD_3_HPF", "HEAD_1_LPF",
                                    "HEAD_2_LPF", "HEAD_3_LPF", "HPF", "LPF" };
    // Hum and hiss are the only parameters whose minimum shows as OFF, matching their "OFF"
    // minimum texts in the table.
    const StringArray offText { "HUM", "HISS" };

    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        auto& p = parameterAt (processor, i);
        SCOPED_TRACE (p.getParameterID());
        EXPECT_EQ (p.excludedFromPresets, excluded.contains (p.getParameterID()));
        EXPECT_EQ (p.engineeringNotation, engineering.contains (p.getParameterID()));
        EXPECT_EQ (p.offTextEnabled, offText.contains (p.getParameterID()));
        // No parameter trims trailing zeros, which is why the table keeps texts like "20.00" and
        // "0.0".
        EXPECT_FALSE (p.trimTrailingZeros);
    }
}

TEST (HostParameters, KindsAndLabelsMatchWhatHostsShow)
{
    DriftowlAudioProcessor processor;

    EXPECT_TRUE (processor.headActive[0]->isBoolean());
    // Sixteen steps for a time-sync choice, whose table range runs from 1/32 to 1/1.
    EXPECT_EQ (processor.headTimeSync[2]->getNumSteps(), 16);
    EXPECT_EQ (processor.headTimeSync[0]->choices, DriftowlAudioProcessor::noteValueNames);
    // Two steps for the hum frequency, whose table texts are 50 Hz and 60 Hz.
    EXPECT_EQ (processor.humFrequency->getNumSteps(), 2);
    EXPECT_EQ (processor.headDelayTime[1]->getLabel(), "ms");
    EXPECT_EQ (processor.lowPass->getLabel(), "Hz");
    // Reserved parameters and choice parameters carry no unit label.
    EXPECT_EQ (processor.reserved[4]->getLabel(), "");
    EXPECT_EQ (processor.headTimeSync[0]->getLabel(), "");
    EXPECT_EQ (processor.sustain->getLabel(), "%");
}

// Sets the minimum through the host path and checks the plain value, the OFF display and the parse
// back from text.
TEST (HostParameters, HumAndHissShowOffAtTheirMinimum)
{
    DriftowlAudioProcessor processor;

    for (auto* p : { processor.hum, processor.hiss })
    {
        p->setValueNotifyingHost (0.0f);
        // Normalised 0 maps to -96 dB, which offTextEnabled shows as OFF rather than as a number.
        EXPECT_FLOAT_EQ (p->get(), -96.0f);
        EXPECT_EQ (p->getDisplayText (true), "OFF");
        // Lower-case "off" parses back to normalised 0, so OFF can be typed in either case.
        EXPECT_FLOAT_EQ (p->getValueForText ("off"), 0.0f);
    }
}

TEST (HostParameters, TypedFrequenciesReachTheLogParameters)
{
    DriftowlAudioProcessor processor;
    auto* lpf = processor.headLowPass[0];

    // The "k" suffix is read as a factor of a thousand: "1.5k" becomes 1500 Hz, shown with two
    // decimals as "1.50 kHz".
    lpf->setValue (lpf->getValueForText ("1.5k"));
    EXPECT_NEAR (lpf->get(), 1500.0, 1.0e-3);
    EXPECT_EQ (lpf->getDisplayText (true), "1.50 kHz");

    // A spelled-out "kHz" unit parses as well: "2 kHz" becomes 2000 Hz.
    lpf->setValue (lpf->getValueForText ("2 kHz"));
    EXPECT_NEAR (lpf->get(), 2000.0, 1.0e-3);
}

TEST (HostParameters, EveryValueChangeRaisesTheParametersChangedFlag)
{
    DriftowlAudioProcessor processor;

    for (auto* parameter : processor.getParameters())
    {
        // The flag is cleared before each parameter so that each one shows on its own that a plain
        // setValue, without notifying the host, raises it.
        processor.parametersChanged = false;
        parameter->setValue (0.3f);
        EXPECT_TRUE (processor.parametersChanged.load()) << parameter->getName (100);
    }
}

// Checks the fixed answers the processor gives hosts: name, MIDI, programs, preset file extension,
// latency, tail, editor, bus names and accepted layouts.
TEST (ProcessorIdentity, ReportsNameProgramsMidiLatencyAndLayouts)
{
    DriftowlAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Drift Owl");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    // One program, at index 0, named "Default".
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getPresetFileExtension(), ".hbp");
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // Echoes can ring for ever: a host must not cut them off.
    EXPECT_EQ (processor.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (processor.hasEditor());
    // The presets folder is the same whichever bool is passed.
    EXPECT_EQ (processor.getPresetsFolder (true), processor.getPresetsFolder (false));

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");

    // Builds a layout with one input bus and one output bus, the only shape the checks below use.
    const auto layout = [] (const AudioChannelSet& in, const AudioChannelSet& out)
    {
        AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    // Stereo or mono input into stereo output is accepted.
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (AudioChannelSet::stereo(), AudioChannelSet::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (AudioChannelSet::mono(), AudioChannelSet::stereo())));
    // Mono output is refused even with mono input, and 5.1 is refused on either side.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (AudioChannelSet::mono(), AudioChannelSet::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (AudioChannelSet::create5point1(), AudioChannelSet::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (AudioChannelSet::stereo(), AudioChannelSet::create5point1())));
}

} // namespace host_parameters_tests
