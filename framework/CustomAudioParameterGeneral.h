#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce::tesk
{

/** Common base of the plug-in's host parameters.

    Each kind stores its plain value atomically, maps it to and from 0..1, renders and
    parses the texts a host shows and accepts, and calls an owner-supplied callback after
    every setValue(). setValue() and getValue() take no lock and allocate nothing: hosts
    call them on the audio thread. Flags and texts are set while the owner is being
    constructed and are read-only afterwards. */
class CustomAudioParameterGeneral : public AudioProcessorParameterWithID
{
public:
    CustomAudioParameterGeneral (const String& parameterID, const String& name,
                                 const String& secondNameToUse, const String& label);

    float getDefaultValue() const override;
    bool isAutomatable() const override { return automatable; }
    bool isMetaParameter() const override { return metaParameter; }

    /** The constructor's default value, normalised. */
    virtual float getDefaultNormalisedValue() const = 0;
    /** The current value, normalised (the same as getValue()). */
    virtual float getNormalisedValue() const = 0;

    /** Shows, and accepts, text as the value at normalised 0. */
    void setOffText (const String& text);

    /** The value text for bubbles and the tempo-sync texts: with its unit when full is
        true, otherwise the compact form without decimals. */
    String getDisplayText (bool full) const;

    float getInitialValue() const noexcept { return initialNormalisedValue; }
    const String& getSecondName() const noexcept { return secondName; }

    bool metaParameter = false;
    bool automatable = true;
    float initialNormalisedValue = 0.0f;
    String secondName;
    int32 defaultValueMode = 0;
    bool engineeringNotation = false;
    bool trimTrailingZeros = false;
    bool offTextEnabled = false;
    String offText { "OFF" };
    bool excludedFromPresets = false;

protected:
    /** The value text of a plain value: engineering notation or fixed decimals, cut to
        maximumStringLength characters when that is at least 1. */
    String formatPlainValue (double plainValue, int decimals, int maximumStringLength) const;

    /** True when the text, trimmed, is the off text in any letter case. */
    bool isOffText (const String& text) const;

    /** The mode in which getDefaultValue() answers the initial value instead of the default. */
    static constexpr int32 defaultIsInitialValueMode = 5;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterGeneral)
};

} // namespace juce::tesk
