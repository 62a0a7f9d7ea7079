#include "processor/DriftowlAudioProcessor.h"

#include "editor/DriftowlAudioProcessorEditor.h"

#include "framework/ProductDataFolder.h"
#include "processor/TempoSync.h"

#include <cstring>

#include "dsp/FloatQuad.h"

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

using namespace juce;

const StringArray DriftowlAudioProcessor::noteValueNames {
    "1/32", "1/16 T", "1/32 D", "1/16", "1/8 T", "1/16 D", "1/8", "1/4 T",
    "1/8 D", "1/4", "1/2 T", "1/4 D", "1/2", "1/1 T", "1/2 D", "1/1"
};

/** Makes the parameters and registers each with the host as it is made: the order of the
    calls is the host's parameter index and must never change. */
struct DriftowlAudioProcessor::ParameterMaker
{
    DriftowlAudioProcessor& processor;
    std::function<void()> callback;

    Float* addFloat (const String& id, const String& name, float min, float max, float def, const char* label) const
    {
        return add (new Float (id, name, min, max, def, def, callback, label));
    }

    DoubleLog* addLog (const String& id, const String& name, double def) const
    {
        return add (new DoubleLog (id, name, 20.0, 20000.0, def, def, callback, "Hz"));
    }

    Bool* addBool (const String& id, const String& name, bool def, const char* offText, const char* onText) const
    {
        return add (new Bool (id, name, def, def, callback, offText, onText));
    }

    Choice* addChoice (const String& id, const String& name, const StringArray& choices, int def) const
    {
        return add (new Choice (id, name, choices, def, def, callback));
    }

    static String headId (int head, const char* suffix)    { return "HEAD_" + String (head + 1) + "_" + suffix; }
    static String headName (int head, const char* suffix)  { return "Head " + String (head + 1) + " " + suffix; }

private:
    template <typename Parameter>
    Parameter* add (Parameter* p) const
    {
        processor.addParameter (p);
        return p;
    }
};

DriftowlAudioProcessor::DriftowlAudioProcessor()
{
    createMeters();

    const ParameterMaker maker { *this, [this] { parameterChangedCallback(); } };
    addMainParameters (maker);
    addHeadParameters (maker);
    addTapeParameters (maker);
    addOutputParameters (maker);

    jassert (getParameters().size() == numHostParameters);

    // MIX and HQ are written into presets but keep their values when a preset is loaded.
    mix->excludedFromPresets = true;
    hq->excludedFromPresets = true;

    for (auto* filter : { headHighPass[0], headHighPass[1], headHighPass[2], headLowPass[0], headLowPass[1],
                          headLowPass[2], highPass, lowPass })
        filter->engineeringNotation = true;

    hum->setOffText ("OFF");
    hiss->setOffText ("OFF");

    announceValuesAfterNextBlock = wrapperType == wrapperType_LV2;

    // Passes the release of the erase button, made on the audio thread, on to the host.
    setEditorPassesOnChanges (false);
}

void DriftowlAudioProcessor::createMeters()
{
    // The meters live as long as the processor; an editor only borrows them.
    const int meterKinds[numMeters] = { VUMeter::inputVU, VUMeter::outputVU, VUMeter::levelLight, VUMeter::levelLight,
                                        VUMeter::levelLight, VUMeter::valueLight, VUMeter::invertedValueLight };

    for (int i = 0; i < numMeters; ++i)
    {
        meters[(size_t) i] = std::make_unique<VUMeter>();
        meters[(size_t) i]->setType (meterKinds[i]);
    }
}

void DriftowlAudioProcessor::addMainParameters (const ParameterMaker& maker)
{
    for (int h = 0; h < numHeads; ++h)
        headActive[(size_t) h] = maker.addBool (maker.headId (h, "ACTIVE"), maker.headName (h, "Active"), true, "OFF", "ON");

    input  = maker.addFloat ("INPUT", "Input", -24.0f, 24.0f, 0.0f, "dB");
    output = maker.addFloat ("OUTPUT", "Output", -24.0f, 24.0f, 0.0f, "dB");
    sustain = maker.addFloat ("SUSTAIN", "Sustain", 0.0f, 100.0f, 10.0f, "%");
    mix = maker.addFloat ("MIX", "Mix", 0.0f, 100.0f, 50.0f, "%");
    power = maker.addBool ("POWER", "Power", true, "OFF", "ON");
    hq = maker.addBool ("HQ", "HQ", false, "OFF", "ON");
    eraseTape = maker.addBool ("ERASE_TAPE", "Erase Tape", false, "OFF", "ON");
}

void DriftowlAudioProcessor::addHeadParameters (const ParameterMaker& maker)
{
    const float defaultDelays[numHeads] = { 120.0f, 240.0f, 360.0f };
    const int defaultSyncs[numHeads] = { 3, 6, 8 }; // "1/16", "1/8", "1/8 D"
    const auto id = [&maker] (int h, const char* suffix) { return maker.headId (h, suffix); };
    const auto name = [&maker] (int h, const char* suffix) { return maker.headName (h, suffix); };

    for (int h = 0; h < numHeads; ++h)
        headDelayTime[(size_t) h] = maker.addFloat (id (h, "DELAY_TIME"), name (h, "Delay Time"),
                                                    25.0f, 1199.0f, defaultDelays[h], "ms");
    for (int h = 0; h < numHeads; ++h)
        headTimeSync[(size_t) h] = maker.addChoice (id (h, "TIME_SYNC"), name (h, "Time Sync"), noteValueNames, defaultSyncs[h]);
    for (int h = 0; h < numHeads; ++h)
        headTimeIsSynced[(size_t) h] = maker.addBool (id (h, "TIME_IS_SYNCED"), name (h, "Time Is Synced"), true, "NO", "YES");
    for (int h = 0; h < numHeads; ++h)
        headPan[(size_t) h] = maker.addFloat (id (h, "PAN"), name (h, "Pan"), -100.0f, 100.0f, 0.0f, "%");
    for (int h = 0; h < numHeads; ++h)
        headVolume[(size_t) h] = maker.addFloat (id (h, "VOL"), name (h, "Volume"), -24.0f, 24.0f, 0.0f, "dB");
    for (int h = 0; h < numHeads; ++h)
        headHighPass[(size_t) h] = maker.addLog (id (h, "HPF"), name (h, "High-Pass Filter"), 20.0);
    for (int h = 0; h < numHeads; ++h)
        headLowPass[(size_t) h] = maker.addLog (id (h, "LPF"), name (h, "Low-Pass Filter"), 20000.0);
}

void DriftowlAudioProcessor::addTapeParameters (const ParameterMaker& maker)
{
    hum = maker.addFloat ("HUM", "Hum", -96.0f, 0.0f, -70.0f, "dB");
    humAutoMute = maker.addBool ("HUM_AUTOMUTE", "Hum Auto-Mute", true, "OFF", "ON");
    humFrequency = maker.addChoice ("HUM_HZ", "Hum Hz", { "50 Hz", "60 Hz" }, 0);
    varispeedAmount = maker.addFloat ("VARISPEED_AMOUNT", "Varispeed Amount", -10.0f, 10.0f, 0.0f, "%");
    varispeedSmooth = maker.addFloat ("VARISPEED_SMOOTH", "Varispeed Smooth", 0.0f, 100.0f, 50.0f, "%");
    varispeedModDepth = maker.addFloat ("VARISPEED_MOD_DEPTH", "Varispeed Mod Depth", 0.0f, 100.0f, 0.0f, "%");
    varispeedModFrequency = maker.addFloat ("VARISPEED_MOD_FREQUENCY", "Varispeed Mod Frequency", 0.1f, 10.0f, 2.0f, "Hz");
    varispeedWaveform = maker.addChoice ("VARISPEED_WAVEFORM", "Varispeed Waveform", { "Sine", "Triangle" }, 0);
    tapeAge = maker.addFloat ("TAPE_AGE", "Tape Age", 0.0f, 100.0f, 50.0f, "%");
    hiss = maker.addFloat ("HISS", "Tape Hiss", -96.0f, 0.0f, -60.0f, "dB");
    hissAutoMute = maker.addBool ("HISS_AUTOMUTE", "Tape His Auto-Mute", true, "OFF", "ON");
    hissStereo = maker.addBool ("HISS_STEREO", "Hiss Stereo", true, "MONO", "STEREO");
    wow = maker.addFloat ("WOW", "Wow", 0.0f, 100.0f, 50.0f, "%");
    flutter = maker.addFloat ("FLUTTER", "Flutter", 0.0f, 100.0f, 50.0f, "%");
    signalLoss = maker.addFloat ("SIGNAL_LOSS", "Signal Loss", 0.0f, 100.0f, 50.0f, "%");
    loopSnapDepth = maker.addFloat ("LOOP_SNAP_DEPTH", "Loop Snap Depth", 0.0f, 100.0f, 10.0f, "%");
}

void DriftowlAudioProcessor::addOutputParameters (const ParameterMaker& maker)
{
    midVolume = maker.addFloat ("MID_VOL", "Mid Volume", -24.0f, 24.0f, 0.0f, "dB");
    sideVolume = maker.addFloat ("SIDE_VOL", "Side Volume", -24.0f, 24.0f, 0.0f, "dB");
    outputMono = maker.addBool ("OUTPUT_MONO", "Output Mono", false, "OFF", "ON");
    outputStereo = maker.addBool ("OUTPUT_STEREO", "Output Stereo", true, "OFF", "ON");
    outputFakeStereo = maker.addBool ("OUTPUT_FAKE_STEREO", "Output Fake Stereo", false, "OFF", "ON");
    toneBass = maker.addFloat ("TONE_BASS", "Tone Bass", -12.0f, 12.0f, 0.0f, "dB");
    toneTreble = maker.addFloat ("TONE_TREBLE", "Tone Treble", -12.0f, 12.0f, 0.0f, "dB");
    highPass = maker.addLog ("HPF", "High-Pass Filter", 20.0);
    lowPass = maker.addLog ("LPF", "Low-Pass Filter", 20000.0);
    duckingAmount = maker.addFloat ("DUCKING_AMOUNT", "Ducking Amount", 0.0f, 100.0f, 0.0f, "%");
    duckingSmooth = maker.addFloat ("DUCKING_SMOOTH", "Ducking Smooth", 0.0f, 100.0f, 50.0f, "%");
    duckingDestination = maker.addBool ("DUCKING_DESTINATION", "Ducking Destination", false, "STEREO", "MID");

    for (int i = 0; i < (int) reserved.size(); ++i)
        reserved[(size_t) i] = maker.addFloat (("RESERVED_" + String (i)), ("Reserved " + String (i)), 0.0f, 1.0f, 0.0f, "");
}

DriftowlAudioProcessor::~DriftowlAudioProcessor()
{
    stopTimer();
}

bool DriftowlAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == AudioChannelSet::stereo()
        && (in == AudioChannelSet::mono() || in == AudioChannelSet::stereo());
}

//==============================================================================
File getProductDataFolder()
{
    return tesk::getProductDataFolder();
}

namespace
{
    /** dB to linear gain in single precision; at or below the floor the gain is 0. */
    float decibelsToGain (float decibels, float floorDecibels) noexcept
    {
        return decibels > floorDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

    /** A signal is present when its largest magnitude is above -100 dB. */
    bool isAudible (float magnitude) noexcept
    {
        return (double) magnitude > 1.0e-5;
    }

    bool carriesSignal (const AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        return isAudible (buffer.getMagnitude (0, numSamples));
    }

    /** True when a sum of samples (see mayContainNonFinite) is an infinity or a NaN in a lane. */
    bool sumMayBeNonFinite (FloatQuad sum) noexcept
    {
        const auto mask = IntQuad::all (0x7f800000);
        return quad::anyBitSet (quad::equal (quad::bitAnd (quad::floatsAsBits (sum), mask), mask));
    }

    /** Copies numSamples samples and returns their largest magnitude, in one pass, adding them
        to sum on the way: the magnitude means something only where sumMayBeNonFinite (sum)
        is false afterwards. */
    float copyMeasuring (const float* source, float* destination, int numSamples, FloatQuad& sum) noexcept
    {
        auto largest = 0.0f;
        int i = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        if (numSamples >= 4)
        {
            const auto magnitudeBits = quad::bitsAsFloats (IntQuad::all (0x7fffffff));
            auto lanes = FloatQuad::zero();

            for (; i + 4 <= numSamples; i += 4)
            {
                const auto x = FloatQuad::load (source + i);
                x.store (destination + i);
                sum = sum + x;
                lanes = quad::max (lanes, quad::bitAnd (x, magnitudeBits));
            }

            lanes = quad::max (lanes, quad::highHalves (lanes, lanes));
            largest = quad::maxFirst (lanes, lanes.spread<1>()).firstLane();
        }
       #endif

        for (; i < numSamples; ++i)
        {
            destination[i] = source[i];
            sum = sum + FloatQuad::all (source[i]);
            largest = jmax (largest, std::abs (source[i]));
        }

        return largest;
    }

    /** False when every sample of the channels is finite; true when one may not be. The
        samples are summed (in two sums of four lanes): an infinity or a NaN among them makes
        a sum an infinity or a NaN, and finite samples make one only where the sum overflows,
        which sends the caller to look at each sample for nothing. */
    bool mayContainNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        constexpr uint32 exponentBits = 0x7f800000u;
        const auto isNonFinite = [] (float x)
        {
            uint32 bits;
            std::memcpy (&bits, &x, sizeof (bits));
            return (bits & exponentBits) == exponentBits;
        };

        int whole = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        whole = numSamples - numSamples % 4;
        auto first = FloatQuad::zero(), second = FloatQuad::zero();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* data = channels[c];
            int i = 0;

            for (; i + 8 <= whole; i += 8)
            {
                first = first + FloatQuad::load (data + i);
                second = second + FloatQuad::load (data + i + 4);
            }

            if (i < whole)
                first = first + FloatQuad::load (data + i);
        }

        if (sumMayBeNonFinite (first + second))
            return true;
       #endif

        for (int c = 0; c < numChannels; ++c)
            for (int i = whole; i < numSamples; ++i)
                if (isNonFinite (channels[c][i]))
                    return true;

        return false;
    }

    /** Replaces any non-finite sample by silence. One vector pass over every channel finds
        whether any needs mending at all. */
    void removeNonFiniteSamples (AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        if (! mayContainNonFinite (buffer.getArrayOfReadPointers(), numChannels, numSamples))
            return;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }
    }
}

void DriftowlAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Rates the engine does not run at: blocks pass through until a usable preparation.
    if (sampleRate <= 0.0 || maximumBlockSize < 1 || sampleRate == 22050.0 || sampleRate == 11025.0)
    {
        preparedBlockSize = 0;
        return;
    }

    dryBuffer.setSize (2, maximumBlockSize, false, false, true);
    silentBuffer.setSize (2, maximumBlockSize, false, false, true);

    // The saturation starts at rest in the quality HQ asks for, instead of switching to it.
    tapeEngine.tapeDelay.saturation.highQuality = hq->get();
    tapeEngine.prepare (sampleRate, maximumBlockSize);
    tapeEngine.tapeDelay.clearTape();
    tapeEngine.reset();

    dryWetMixer.prepare (sampleRate, maximumBlockSize, jmax (1, getTotalNumOutputChannels()));

    inputGain.reset (sampleRate, 0.05);
    outputGain.reset (sampleRate, 0.05);

    setPowerTargets();
    powerWetGain.reset (sampleRate, 0.5);
    powerDryGain.reset (sampleRate, 0.5);

    for (auto& meter : meters)
        meter->startAudio (sampleRate, maximumBlockSize, true);

    setLatencySamples (0);
    preparedBlockSize = maximumBlockSize;

    // The tape takes the settings of the first block at once (its reset arranges that), so the
    // first echoes land at the host's tempo and restored values do not glide from the defaults.
    reset();
    parametersChanged = true;
}

void DriftowlAudioProcessor::reset()
{
    if (! isPrepared())
        return;

    silentBuffer.clear();
    tapeEngine.reset();
    dryWetMixer.reset();
}

void DriftowlAudioProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    process (buffer, false);
}

void DriftowlAudioProcessor::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer&)
{
    process (buffer, true);
}

void DriftowlAudioProcessor::process (AudioBuffer<float>& buffer, bool bypassedByHost)
{
    ScopedNoDenormals noDenormals;

    // A plain load first: most blocks find nothing to do and need no read-modify-write.
    if (announceValuesAfterNextBlock.load (std::memory_order_relaxed)
        && announceValuesAfterNextBlock.exchange (false, std::memory_order_relaxed))
        announceValuesPending.store (true, std::memory_order_relaxed);

    const auto ins = jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const auto outs = jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const auto n = buffer.getNumSamples();

    if (ins < 1 || outs < 1 || n < 1)
        return;

    for (int c = ins; c < outs; ++c)
        buffer.clear (c, 0, n);

    auto* hostPlayHead = getPlayHead();
    const auto passThrough = hostPlayHead == nullptr || ! isPrepared();
    // processPiece's dry copy reads every input channel where two come in and two go out.
    const auto dryCopyReadsEveryInput = ins == 2 && outs >= 2 && ! passThrough;

    // A NaN or an infinity from the host or an upstream plug-in would otherwise settle in the
    // states of the tape's filters and envelopes and silence the echoes until a reset: each
    // such sample becomes silence before anything reads the block. Where the dry copy reads
    // every input channel, processPiece finds them during the copy instead of in a pass of
    // its own.
    if (! dryCopyReadsEveryInput)
        removeNonFiniteSamples (buffer, ins, n);

    setLatencySamples (0);

    if (passThrough)
    {
        // Pass-through: without a play head, or before a usable preparation. A mono input
        // still reaches both outputs.
        if (ins == 1 && outs == 2)
            buffer.copyFrom (1, 0, buffer, 0, 0, n);

        return;
    }

    if (const auto position = hostPlayHead->getPosition())
        positionInfo.bpm = position->getBpm().orFallback (120.0);

    const auto bpm = positionInfo.bpm;

    if (bpm != previousBpm || std::isnan (bpm) || parametersChanged.load (std::memory_order_relaxed))
        updateParameters();

    // Bypassing and resuming crossfade as POWER does; the tape keeps running meanwhile, so
    // resuming plays what it recorded without a jump.
    if (bypassedByHost != hostBypassed)
    {
        hostBypassed = bypassedByHost;
        setPowerTargets();
    }

    previousBpm = bpm;

    // The engine and the work buffers are sized for the prepared block size: a longer block
    // is processed in pieces.
    if (n <= preparedBlockSize)
    {
        processPiece (buffer, ins, jmin (outs, 2));
        return;
    }

    for (int start = 0; start < n; start += preparedBlockSize)
    {
        AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                  jmin (preparedBlockSize, n - start));
        processPiece (piece, ins, jmin (outs, 2));
    }
}

void DriftowlAudioProcessor::processPiece (AudioBuffer<float>& buffer, int ins, int outs)
{
    const auto n = buffer.getNumSamples();

    if (ins == 1 && outs == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    const auto powerOn = isPoweredOn();

    // The untouched input: the power switch's bypass signal and the ducker's side chain. Its
    // largest magnitude comes with the copy, and so does the test for non-finite samples that
    // process() left to this copy: where one may be there, the input is mended and copied again.
    const auto copyDry = [&]
    {
        auto largest = 0.0f;
        auto sum = FloatQuad::zero();

        for (int c = 0; c < outs; ++c)
            largest = jmax (largest, copyMeasuring (buffer.getReadPointer (ins == 2 ? c : 0),
                                                    dryBuffer.getWritePointer (c), n, sum));

        return std::pair (largest, sumMayBeNonFinite (sum));
    };

    auto [copiedMagnitude, mayBeNonFinite] = copyDry();

    if (mayBeNonFinite)
    {
        removeNonFiniteSamples (buffer, ins, n);
        copiedMagnitude = copyDry().first;
    }

    auto dryMagnitude = copiedMagnitude;

    for (int c = outs; c < dryBuffer.getNumChannels(); ++c)
        dryMagnitude = jmax (dryMagnitude, dryBuffer.getMagnitude (c, 0, n));

    inputGain.applyGain (buffer, n);

    const auto mainView = dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) outs);
    const auto dryView = dsp::AudioBlock<float> (dryBuffer).getSubBlock (0, (size_t) n);
    const auto silentView = dsp::AudioBlock<float> (silentBuffer).getSubBlock (0, (size_t) n);

    dryWetMixer.pushDrySamples (mainView);
    meters[inputMeter]->pushAudioBlock (powerOn ? mainView : silentView, 1.0f);

    // Where the copy holds every channel of the block, the gain-adjusted input's magnitude
    // follows from it while the gain is at rest.
    const auto dryPresent = isAudible (dryMagnitude);
    const auto inputPresent = buffer.getNumChannels() == outs && ! inputGain.isSmoothing()
                                  ? isAudible (inputGain.magnitudeAfterGain (copiedMagnitude))
                                  : carriesSignal (buffer, n);

    tapeEngine.process (buffer, dryBuffer, ins, outs, dryPresent, inputPresent);

    dryWetMixer.mixWetSamples (mainView);
    outputGain.applyGain (buffer, n);

    if (powerWetGain.isSmoothing())
    {
        powerWetGain.process (mainView);
        powerDryGain.process (dryView);
        mainView.add (dryView.getSubsetChannelBlock (0, (size_t) outs));
    }
    else if (powerWetGain.getTargetValue() == 0.0f)
    {
        for (int c = 0; c < outs; ++c)
            buffer.copyFrom (c, 0, dryBuffer, c, 0, n);
    }

    // Nothing but numbers leaves the plug-in, whatever a stage made of its input.
    removeNonFiniteSamples (buffer, outs, n);
    feedMeters (mainView, n, powerOn);
}

void DriftowlAudioProcessor::feedMeters (const dsp::AudioBlock<float>& finalOutput, int n, bool powerOn)
{
    const auto silentView = dsp::AudioBlock<float> (silentBuffer).getSubBlock (0, (size_t) n);
    const auto feed = [&] (int meter, AudioBuffer<float>& source)
    {
        meters[(size_t) meter]->pushAudioBlock (
            powerOn ? dsp::AudioBlock<float> (source).getSubBlock (0, (size_t) n) : silentView, 1.0f);
    };

    meters[outputMeter]->pushAudioBlock (powerOn ? finalOutput : silentView, 1.0f);

    for (int h = 0; h < numHeads; ++h)
        feed (head1Meter + h, tapeEngine.tapeDelay.headOutputs[(size_t) h]);

    feed (modulationMeter, tapeEngine.tapeDelay.modulationOutput);
    feed (duckingMeter, tapeEngine.ducker.duckGain);
}

//==============================================================================
void DriftowlAudioProcessor::updateParameters()
{
    parametersChanged.store (false, std::memory_order_relaxed);

    auto& tape = tapeEngine.tapeDelay;
    tape.saturation.highQuality = hq->get();

    updateHeadDelays (positionInfo.bpm);

    for (int h = 0; h < numHeads; ++h)
    {
        const auto i = (size_t) h;
        tapeEngine.setHeadActive (h, headActive[i]->get());
        tapeEngine.setHeadGain (h, decibelsToGain (headVolume[i]->get(), -100.0f));
        tapeEngine.setHeadPan (h, headPan[i]->get() * 0.01f);
        tapeEngine.setHeadHighPass (h, (float) headHighPass[i]->get());
        tapeEngine.setHeadLowPass (h, (float) headLowPass[i]->get());
    }

    tape.setSpeed (2.0f - (varispeedAmount->get() * 0.01f + 1.0f));
    tape.setDelaySmoothing ((1.0f - varispeedSmooth->getNormalisedValue()) * 0.75f + 0.25f);
    tape.setModulationFrequency (varispeedModFrequency->get());
    tape.setModulationDepth (varispeedModDepth->getNormalisedValue());
    tape.setModulationWaveform (varispeedWaveform->getIndex());
    tape.setSustain (sustain->getNormalisedValue() * 3.0f);

    const auto hissDecibels = hiss->get();
    tape.hiss.setHiss (hissDecibels > -96.0f ? std::pow (10.0f, hissDecibels * 0.05f) : 0.0f,
                       hissAutoMute->get(), hissStereo->get());

    const auto age = tapeAge->getNormalisedValue();
    tape.modulationNoise.setLevel (decibelsToGain (15.0f * age - 20.0f, -100.0f));
    tape.responseEQ.setAmount ((jmax (age, 0.5f) - 0.5f) * 2.0f);

    tape.wowFlutter.setWow (wow->getNormalisedValue() * 0.4f);
    tape.wowFlutter.setFlutter (flutter->getNormalisedValue() * 0.3f);

    const auto loss = signalLoss->getNormalisedValue();
    tape.signalLoss1.setAmount (loss * 0.3f);
    tape.signalLoss2.setAmount (loss * 0.2f);

    auto& outputStage = tapeEngine.outputStage;
    outputStage.setMidGain (decibelsToGain (midVolume->get(), -100.0f));
    outputStage.setSideGain (decibelsToGain (sideVolume->get(), -100.0f));
    outputStage.setMode (outputMono->get() ? 0 : (outputStereo->get() ? 1 : 2));

    auto& tone = tapeEngine.toneFilterBank;
    tone.setBass (toneBass->get());
    tone.setTreble (toneTreble->get());
    tone.setHighPass ((float) highPass->get());
    tone.setLowPass ((float) lowPass->get());

    auto& ducker = tapeEngine.ducker;
    ducker.setAmount (duckingAmount->getNormalisedValue());
    const auto smooth = duckingSmooth->get();
    ducker.setTimes (smooth * 90.0f / 100.0f + 10.0f, smooth * 2700.0f / 100.0f + 300.0f);
    ducker.setMidOnly (duckingDestination->get());

    auto& humGenerator = tapeEngine.humGenerator;
    humGenerator.setLevel (decibelsToGain (hum->get(), -96.0f));
    humGenerator.setAutoMute (humAutoMute->get());
    humGenerator.setSixtyHertz (humFrequency->getIndex() != 0);
    humGenerator.updateFrequency();

    tapeEngine.loopSnap.setDepth (loopSnapDepth->getNormalisedValue() * 5.0f);

    inputGain.setTargetValue (decibelsToGain (input->get(), -100.0f));
    outputGain.setTargetValue (decibelsToGain (output->get(), -100.0f));

    dryWetMixer.setWetMixProportion (jlimit (0.0f, 1.0f, mix->getNormalisedValue()));

    setPowerTargets();

    // The erase button is momentary: one update consumes it and springs it back. The host
    // and the editor are told from the message thread.
    if (eraseTape->get())
    {
        tape.requestErase();
        eraseTape->setValue (0.0f);
        eraseReleasePending.store (true);
    }
}

void DriftowlAudioProcessor::setPowerTargets() noexcept
{
    const auto powerOn = isPoweredOn();
    powerWetGain.setTargetValue (powerOn ? 1.0f : 0.0f);
    powerDryGain.setTargetValue (powerOn ? 0.0f : 1.0f);
}

void DriftowlAudioProcessor::updateHeadDelays (double bpm)
{
    auto& tape = tapeEngine.tapeDelay;
    const auto* oversampler = tape.saturation.getActiveOversampler();
    const auto latency = oversampler != nullptr ? (float) roundToInt (oversampler->getLatencyInSamples()) : 0.0f;
    const auto sampleRate = (float) getSampleRate();

    for (int h = 0; h < numHeads; ++h)
    {
        const auto i = (size_t) h;
        const auto synced = headTimeIsSynced[i]->get();
        const auto timeMs = synced ? TempoSync::delayTimeMs (bpm, headTimeSync[i]->getIndex())
                                   : headDelayTime[i]->get();

        tape.setHeadDelay (h, jmax (1.0f, sampleRate * timeMs * 0.001f - latency));

        // A synchronised head shows its time on its delay-time parameter. The write settles:
        // once the stored time is within rounding of the synced one nothing is written again.
        if (synced && std::abs (headDelayTime[i]->get() - timeMs) > 1.0e-3f)
        {
            headDelayTime[i]->setValue (headDelayTime[i]->range.convertTo0to1 (timeMs));
            delayTimeWritten[i].store (true);
        }
    }
}

void DriftowlAudioProcessor::timerCallback()
{
    notifyHostOfAudioThreadChanges();
}

void DriftowlAudioProcessor::setEditorPassesOnChanges (bool editorPassesThemOn)
{
    if (editorPassesThemOn)
        stopTimer();
    else
        startTimerHz (30);
}

void DriftowlAudioProcessor::notifyHostOfAudioThreadChanges()
{
    if (eraseReleasePending.exchange (false))
        eraseTape->sendValueChangedMessageToListeners (0.0f);

    for (int h = 0; h < numHeads; ++h)
        if (delayTimeWritten[(size_t) h].exchange (false))
            headDelayTime[(size_t) h]->sendValueChangedMessageToListeners (headDelayTime[(size_t) h]->getValue());

    if (announceValuesPending.exchange (false))
        announceValuesToLv2Host();
}

void DriftowlAudioProcessor::announceValuesToLv2Host()
{
    // No gesture: the values are not being changed, only told.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void DriftowlAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SuperAudioProcessor::setStateInformation (data, sizeInBytes);

    if (wrapperType == wrapperType_LV2)
        announceValuesAfterNextBlock = true;
}

AudioProcessorEditor* DriftowlAudioProcessor::createEditor()
{
    return new DriftowlAudioProcessorEditor (*this);
}

//==============================================================================
AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DriftowlAudioProcessor();
}
