/*
 * Builds a processor on the framework's base class alone, for tests of parameter, state and preset
 * handling. Audio, editor and parameter-update callbacks are left empty. The constructor hands
 * five parameters to addParameter, which gives ownership to the processor, and keeps the sixth,
 * SCALE, only in presetParameters. Tests reach every parameter through the public pointers, which
 * stay null only until the constructor has run.
 */
#pragma once

#include "framework/CustomAudioParameterBool.h"
#include "framework/CustomAudioParameterChoice.h"
#include "framework/CustomAudioParameterFloat.h"
#include "framework/CustomAudioParameterInt.h"
#include "framework/SuperAudioProcessor.h"

/** A processor of the framework alone, with one host parameter of each kind, a two-way
    choice and one preset-only parameter; presets are ".hbp" files and the default preset is
    "Default". */
class FrameworkTestProcessor : public juce::tesk::SuperAudioProcessor
{
public:
    using Float = juce::tesk::CustomAudioParameterFloat;
    using Choice = juce::tesk::CustomAudioParameterChoice;
    using Bool = juce::tesk::CustomAudioParameterBool;
    using Int = juce::tesk::CustomAudioParameterInt;

    FrameworkTestProcessor()
    {
        addParameter (level = new Float ("LEVEL", "Level", 0.0f, 10.0f, 2.0f, 2.0f, [] {}, "dB"));
        addParameter (mode = new Choice ("MODE", "Mode", { "Tape", "Disc", "Wire", "Drum" }, 1, 1, [] {}));
        addParameter (power = new Bool ("POWER", "Power", true, true, [] {}, "OFF", "ON"));
        addParameter (steps = new Int ("STEPS", "Steps", 1, 5, 3, 3, [] {}, ""));
        addParameter (link = new Choice ("LINK", "Link", { "Free", "Linked", "Mirrored" }, 0, 0, [] {}));
        /* SCALE is not passed to addParameter, so it is absent from getParameters() and reaches
           only the preset list. */
        presetParameters.add (scale = new Float ("SCALE", "Scale", 0.0f, 1.0f, 0.5f, 0.5f, [] {}, ""));
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void updateParameters() override {}
    juce::String getDefaultPresetName() override { return "Default"; }
    juce::String getPresetFileExtension() override { return ".hbp"; }

    Float* level = nullptr;
    Choice* mode = nullptr;
    Bool* power = nullptr;
    Int* steps = nullptr;
    Choice* link = nullptr;
    Float* scale = nullptr;
};
