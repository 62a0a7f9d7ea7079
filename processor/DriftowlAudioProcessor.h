#pragma once

#include "framework/CustomAudioParameterBool.h"
#include "framework/CustomAudioParameterChoice.h"
#include "framework/CustomAudioParameterDoubleLog.h"
#include "framework/CustomAudioParameterFloat.h"
#include "framework/SuperAudioProcessor.h"

#include <array>
#include <atomic>

/** The tape-delay processor: 64 host parameters in a fixed order, the audio path and the
    parameter-to-engine update. */
class DriftowlAudioProcessor : public juce::tesk::SuperAudioProcessor
{
public:
    using Float = juce::tesk::CustomAudioParameterFloat;
    using DoubleLog = juce::tesk::CustomAudioParameterDoubleLog;
    using Bool = juce::tesk::CustomAudioParameterBool;
    using Choice = juce::tesk::CustomAudioParameterChoice;

    static constexpr int numHeads = 3;
    static constexpr int numHostParameters = 64;

    /** The 16 note values of the tempo-synchronised head times, shortest first. */
    static const juce::StringArray noteValueNames;

    DriftowlAudioProcessor();
    ~DriftowlAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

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

private:
    void parameterChangedCallback() noexcept { parametersChanged.store (true, std::memory_order_relaxed); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriftowlAudioProcessor)
};
