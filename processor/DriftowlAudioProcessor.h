#pragma once

#include "framework/CustomAudioParameterBool.h"
#include "framework/CustomAudioParameterChoice.h"
#include "framework/CustomAudioParameterDoubleLog.h"
#include "framework/CustomAudioParameterFloat.h"
#include "framework/SuperAudioProcessor.h"
#include "dsp/SmoothedGain.h"
#include "processor/DryWetMix.h"
#include "processor/TapeEngine.h"
#include "visualisation/VUMeter.h"

#include <array>
#include <atomic>
#include <limits>

/** The product's data folder ("Hollenby/Drift Owl" in the user's application data). */
juce::File getProductDataFolder();

/** The tape-delay processor: 64 host parameters in a fixed order, the audio path and the
    parameter-to-engine update. */
class DriftowlAudioProcessor : public juce::tesk::SuperAudioProcessor,
                               private juce::Timer
{
public:
    using Float = juce::tesk::CustomAudioParameterFloat;
    using DoubleLog = juce::tesk::CustomAudioParameterDoubleLog;
    using Bool = juce::tesk::CustomAudioParameterBool;
    using Choice = juce::tesk::CustomAudioParameterChoice;

    static constexpr int numHeads = 3;
    static constexpr int numHostParameters = 64;
    static constexpr int numMeters = 7;

    /** The meters the processor feeds: input and output VU, the three heads' level lights,
        the modulation light and the ducking light. The editor borrows them. */
    enum MeterIndex { inputMeter, outputMeter, head1Meter, head2Meter, head3Meter, modulationMeter, duckingMeter };
    std::array<std::unique_ptr<VUMeter>, numMeters> meters;

    /** The 16 note values of the tempo-synchronised head times, shortest first. */
    static const juce::StringArray noteValueNames;

    DriftowlAudioProcessor();
    ~DriftowlAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    /** The host's bypass (the plug-in wrappers' own bypass switch): sounds as POWER off does,
        with the same crossfade to the untouched input while the tape runs on. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    /** Echoes can ring for ever (at full sustain they never die away), so the tail is infinite:
        hosts must neither suspend the plug-in on silent input nor cut a bounce short. */
    double getTailLengthSeconds() const override { return std::numeric_limits<double>::infinity(); }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** Restores the state; for the LV2 host, every value is announced after the next block. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::String getDefaultPresetName() override { return "Default"; }
    juce::String getPresetFileExtension() override { return ".hbp"; }
    void updateParameters() override;

    //==============================================================================
    // Non-owning pointers to the host parameters (the processor's parameter list owns them).
    std::array<Bool*, numHeads> headActive {};
    Float* input = nullptr;
    Float* output = nullptr;
    Float* sustain = nullptr;
    Float* mix = nullptr;
    Bool* power = nullptr;
    Bool* hq = nullptr;
    Bool* eraseTape = nullptr;
    std::array<Float*, numHeads> headDelayTime {};
    std::array<Choice*, numHeads> headTimeSync {};
    std::array<Bool*, numHeads> headTimeIsSynced {};
    std::array<Float*, numHeads> headPan {};
    std::array<Float*, numHeads> headVolume {};
    std::array<DoubleLog*, numHeads> headHighPass {};
    std::array<DoubleLog*, numHeads> headLowPass {};
    Float* hum = nullptr;
    Bool* humAutoMute = nullptr;
    Choice* humFrequency = nullptr;
    Float* varispeedAmount = nullptr;
    Float* varispeedSmooth = nullptr;
    Float* varispeedModDepth = nullptr;
    Float* varispeedModFrequency = nullptr;
    Choice* varispeedWaveform = nullptr;
    Float* tapeAge = nullptr;
    Float* hiss = nullptr;
    Bool* hissAutoMute = nullptr;
    Bool* hissStereo = nullptr;
    Float* wow = nullptr;
    Float* flutter = nullptr;
    Float* signalLoss = nullptr;
    Float* loopSnapDepth = nullptr;
    Float* midVolume = nullptr;
    Float* sideVolume = nullptr;
    Bool* outputMono = nullptr;
    Bool* outputStereo = nullptr;
    Bool* outputFakeStereo = nullptr;
    Float* toneBass = nullptr;
    Float* toneTreble = nullptr;
    DoubleLog* highPass = nullptr;
    DoubleLog* lowPass = nullptr;
    Float* duckingAmount = nullptr;
    Float* duckingSmooth = nullptr;
    Bool* duckingDestination = nullptr;
    std::array<Float*, 5> reserved {};

    /** Raised by every parameter's callback, on whatever thread set the value; the next
        audio block consumes it. */
    std::atomic<bool> parametersChanged { false };

    //==============================================================================
    /** The host's position of the last block; its tempo drives the synchronised head times. */
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    TapeEngine tapeEngine;

    /** Tells the host and the editor of parameter changes the audio thread made (the erase
        button springing back, a synchronised head's time), without a gesture, and, for the LV2
        host, announces every value when the audio thread asked for it. Message thread; a timer
        calls it 30 times a second. */
    void notifyHostOfAudioThreadChanges();

    /** While an editor is open its own poll, which wakes the message thread anyway, calls
        notifyHostOfAudioThreadChanges and the processor's timer stops: a timer of its own would
        add a wake-up of the host's message thread 30 times a second. Message thread. */
    void setEditorPassesOnChanges (bool editorPassesThemOn);
    bool passesOnChangesItself() const noexcept { return isTimerRunning(); }

    /** True between a complete prepareToPlay and a refused one: blocks are processed only then. */
    bool isPrepared() const noexcept { return preparedBlockSize > 0; }

private:
    struct ParameterMaker;
    void createMeters();
    /** The parameters in the host's order: the heads' switches and the main controls, the
        heads' times, pans, volumes and filters, the tape's character, the output section. */
    void addMainParameters (const ParameterMaker& maker);
    void addHeadParameters (const ParameterMaker& maker);
    void addTapeParameters (const ParameterMaker& maker);
    void addOutputParameters (const ParameterMaker& maker);
    void parameterChangedCallback() noexcept { parametersChanged.store (true, std::memory_order_relaxed); }
    void process (juce::AudioBuffer<float>& buffer, bool bypassedByHost);
    void processPiece (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels);
    /** POWER on and the host not bypassing: the processed signal is heard and metered. */
    bool isPoweredOn() const noexcept  { return power->get() && ! hostBypassed; }
    void setPowerTargets() noexcept;
    void updateHeadDelays (double bpm);
    void feedMeters (const juce::dsp::AudioBlock<float>& finalOutput, int numSamples, bool powerOn);
    void timerCallback() override;

    double previousBpm = 10.0;
    // The wet path is never delayed against the dry one (the wet latency is always 0), so the
    // mixer keeps no delay line: the dry samples are copied.
    DryWetMix dryWetMixer;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> silentBuffer;
    juce::tesk::SmoothedGain inputGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    juce::tesk::SmoothedGain powerWetGain;
    juce::tesk::SmoothedGain powerDryGain;
    int preparedBlockSize = 0;
    // Whether the host's last block came through processBlockBypassed.
    bool hostBypassed = false;

    /** Set on the audio thread when the erase button was released there; the message thread
        then tells the host and the editor, so the audio thread never calls listeners. */
    std::atomic<bool> eraseReleasePending { false };
    /** Set on the audio thread when a synchronised head wrote a new time into its delay-time
        parameter; the message thread then tells the host, so that host, plug-in and saved
        state show the same time. */
    std::array<std::atomic<bool>, numHeads> delayTimeWritten {};

    /** JUCE's LV2 wrapper tells the host a parameter's value only when the value changes, so
        an LV2 host would read no value at all until a control is moved. After instantiation
        and after every state restore, the first processed block (the host is then running
        and reading the plug-in's messages) asks the message thread to notify each parameter's
        listeners once, which the wrapper passes on; the audio thread itself calls none. */
    std::atomic<bool> announceValuesAfterNextBlock { false };
    std::atomic<bool> announceValuesPending { false };
    void announceValuesToLv2Host();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriftowlAudioProcessor)
};
