#include "processor/DriftowlAudioProcessor.h"

using namespace juce;

const StringArray DriftowlAudioProcessor::noteValueNames {
    "1/32", "1/16 T", "1/32 D", "1/16", "1/8 T", "1/16 D", "1/8", "1/4 T",
    "1/8 D", "1/4", "1/2 T", "1/4 D", "1/2", "1/1 T", "1/2 D", "1/1"
};

DriftowlAudioProcessor::DriftowlAudioProcessor()
{
    const auto callback = [this] { parameterChangedCallback(); };

    // Each parameter is registered with the host in the order it is created here: that
    // order is the host's parameter index and must never change.
    const auto addFloat = [&] (const String& id, const String& name, float min, float max, float def, const char* label)
    {
        auto* p = new Float (id, name, min, max, def, def, callback, label);
        addParameter (p);
        return p;
    };
    const auto addLog = [&] (const String& id, const String& name, double def)
    {
        auto* p = new DoubleLog (id, name, 20.0, 20000.0, def, def, callback, "Hz");
        addParameter (p);
        return p;
    };
    const auto addBool = [&] (const String& id, const String& name, bool def, const char* offText, const char* onText)
    {
        auto* p = new Bool (id, name, def, def, callback, offText, onText);
        addParameter (p);
        return p;
    };
    const auto addChoice = [&] (const String& id, const String& name, const StringArray& choices, int def)
    {
        auto* p = new Choice (id, name, choices, def, def, callback);
        addParameter (p);
        return p;
    };
    const auto headId = [] (int head, const char* suffix) { return "HEAD_" + String (head + 1) + "_" + suffix; };
    const auto headName = [] (int head, const char* suffix) { return "Head " + String (head + 1) + " " + suffix; };

    for (int h = 0; h < numHeads; ++h)
        headActive[(size_t) h] = addBool (headId (h, "ACTIVE"), headName (h, "Active"), true, "OFF", "ON");

    input  = addFloat ("INPUT", "Input", -24.0f, 24.0f, 0.0f, "dB");
    output = addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, "dB");
    sustain = addFloat ("SUSTAIN", "Sustain", 0.0f, 100.0f, 10.0f, "%");
    mix = addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, "%");
    power = addBool ("POWER", "Power", true, "OFF", "ON");
    hq = addBool ("HQ", "HQ", false, "OFF", "ON");
    eraseTape = addBool ("ERASE_TAPE", "Erase Tape", false, "OFF", "ON");

    const float defaultDelays[numHeads] = { 120.0f, 240.0f, 360.0f };
    const int defaultSyncs[numHeads] = { 3, 6, 8 }; // "1/16", "1/8", "1/8 D"

    for (int h = 0; h < numHeads; ++h)
        headDelayTime[(size_t) h] = addFloat (headId (h, "DELAY_TIME"), headName (h, "Delay Time"),
                                              25.0f, 1199.0f, defaultDelays[h], "ms");
    for (int h = 0; h < numHeads; ++h)
        headTimeSync[(size_t) h] = addChoice (headId (h, "TIME_SYNC"), headName (h, "Time Sync"),
                                              noteValueNames, defaultSyncs[h]);
    for (int h = 0; h < numHeads; ++h)
        headTimeIsSynced[(size_t) h] = addBool (headId (h, "TIME_IS_SYNCED"),
                                                headName (h, "Time Is Synced"), true, "NO", "YES");
    for (int h = 0; h < numHeads; ++h)
        headPan[(size_t) h] = addFloat (headId (h, "PAN"), headName (h, "Pan"), -100.0f, 100.0f, 0.0f, "%");
    for (int h = 0; h < numHeads; ++h)
        headVolume[(size_t) h] = addFloat (headId (h, "VOL"), headName (h, "Volume"), -24.0f, 24.0f, 0.0f, "dB");
    for (int h = 0; h < numHeads; ++h)
        headHighPass[(size_t) h] = addLog (headId (h, "HPF"), headName (h, "High-Pass Filter"), 20.0);
    for (int h = 0; h < numHeads; ++h)
        headLowPass[(size_t) h] = addLog (headId (h, "LPF"), headName (h, "Low-Pass Filter"), 20000.0);

    hum = addFloat ("HUM", "Hum", -96.0f, 0.0f, -70.0f, "dB");
    humAutoMute = addBool ("HUM_AUTOMUTE", "Hum Auto-Mute", true, "OFF", "ON");
    humFrequency = addChoice ("HUM_HZ", "Hum Hz", { "50 Hz", "60 Hz" }, 0);
    varispeedAmount = addFloat ("VARISPEED_AMOUNT", "Varispeed Amount", -10.0f, 10.0f, 0.0f, "%");
    varispeedSmooth = addFloat ("VARISPEED_SMOOTH", "Varispeed Smooth", 0.0f, 100.0f, 50.0f, "%");
    varispeedModDepth = addFloat ("VARISPEED_MOD_DEPTH", "Varispeed Mod Depth", 0.0f, 100.0f, 0.0f, "%");
    varispeedModFrequency = addFloat ("VARISPEED_MOD_FREQUENCY", "Varispeed Mod Frequency", 0.1f, 10.0f, 2.0f, "Hz");
    varispeedWaveform = addChoice ("VARISPEED_WAVEFORM", "Varispeed Waveform", { "Sine", "Triangle" }, 0);
    tapeAge = addFloat ("TAPE_AGE", "Tape Age", 0.0f, 100.0f, 50.0f, "%");
    hiss = addFloat ("HISS", "Tape Hiss", -96.0f, 0.0f, -60.0f, "dB");
    hissAutoMute = addBool ("HISS_AUTOMUTE", "Tape His Auto-Mute", true, "OFF", "ON");
    hissStereo = addBool ("HISS_STEREO", "Hiss Stereo", true, "MONO", "STEREO");
    wow = addFloat ("WOW", "Wow", 0.0f, 100.0f, 50.0f, "%");
    flutter = addFloat ("FLUTTER", "Flutter", 0.0f, 100.0f, 50.0f, "%");
    signalLoss = addFloat ("SIGNAL_LOSS", "Signal Loss", 0.0f, 100.0f, 50.0f, "%");
    loopSnapDepth = addFloat ("LOOP_SNAP_DEPTH", "Loop Snap Depth", 0.0f, 100.0f, 10.0f, "%");
    midVolume = addFloat ("MID_VOL", "Mid Volume", -24.0f, 24.0f, 0.0f, "dB");
    sideVolume = addFloat ("SIDE_VOL", "Side Volume", -24.0f, 24.0f, 0.0f, "dB");
    outputMono = addBool ("OUTPUT_MONO", "Output Mono", false, "OFF", "ON");
    outputStereo = addBool ("OUTPUT_STEREO", "Output Stereo", true, "OFF", "ON");
    outputFakeStereo = addBool ("OUTPUT_FAKE_STEREO", "Output Fake Stereo", false, "OFF", "ON");
    toneBass = addFloat ("TONE_BASS", "Tone Bass", -12.0f, 12.0f, 0.0f, "dB");
    toneTreble = addFloat ("TONE_TREBLE", "Tone Treble", -12.0f, 12.0f, 0.0f, "dB");
    highPass = addLog ("HPF", "High-Pass Filter", 20.0);
    lowPass = addLog ("LPF", "Low-Pass Filter", 20000.0);
    duckingAmount = addFloat ("DUCKING_AMOUNT", "Ducking Amount", 0.0f, 100.0f, 0.0f, "%");
    duckingSmooth = addFloat ("DUCKING_SMOOTH", "Ducking Smooth", 0.0f, 100.0f, 50.0f, "%");
    duckingDestination = addBool ("DUCKING_DESTINATION", "Ducking Destination", false, "STEREO", "MID");

    for (int i = 0; i < (int) reserved.size(); ++i)
        reserved[(size_t) i] = addFloat (("RESERVED_" + String (i)), ("Reserved " + String (i)),
                                         0.0f, 1.0f, 0.0f, "");

    jassert (getParameters().size() == numHostParameters);

    // MIX and HQ are written into presets but keep their values when a preset is loaded.
    mix->excludedFromPresets = true;
    hq->excludedFromPresets = true;

    for (auto* filter : { headHighPass[0], headHighPass[1], headHighPass[2], headLowPass[0], headLowPass[1],
                          headLowPass[2], highPass, lowPass })
        filter->engineeringNotation = true;

    hum->setOffText ("OFF");
    hiss->setOffText ("OFF");
}

DriftowlAudioProcessor::~DriftowlAudioProcessor() = default;

bool DriftowlAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == AudioChannelSet::stereo()
        && (in == AudioChannelSet::mono() || in == AudioChannelSet::stereo());
}

void DriftowlAudioProcessor::prepareToPlay (double, int) {}

void DriftowlAudioProcessor::reset() {}

void DriftowlAudioProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    ScopedNoDenormals noDenormals;

    // A mono input reaches both outputs.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void DriftowlAudioProcessor::updateParameters()
{
    parametersChanged.store (false, std::memory_order_relaxed);
}

AudioProcessorEditor* DriftowlAudioProcessor::createEditor()
{
    // JUCE's generic parameter editor stands in until the product's own editor exists.
    return new GenericAudioProcessorEditor (*this);
}

//==============================================================================
AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DriftowlAudioProcessor();
}
