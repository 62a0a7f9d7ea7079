#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <atomic>
#include <functional>

namespace juce::tesk
{

/** A parameter that picks one of a fixed list of texts. */
class CustomAudioParameterChoice : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterChoice (String parameterID, String name, StringArray choices, int defaultIndex,
                                int initialIndex, std::function<void()> valueChangedCallback);

    float getValue() const override { return convertTo0to1 (getIndex()); }
    void setValue (float newValue) override;
    int getNumSteps() const override { return numChoices; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return false; }
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;

    float getDefaultNormalisedValue() const override { return convertTo0to1 (defaultIndex); }
    float getNormalisedValue() const override { return getValue(); }

    /** The index of a normalised value: (n - 1) * x rounded, halves to even, limited to the list. */
    int convertFrom0to1 (float normalisedValue) const noexcept;
    /** The normalised value of an index, limited to 0..1. */
    float convertTo0to1 (int choiceIndex) const noexcept;
    int limitRange (int choiceIndex) const noexcept { return jlimit (0, numChoices - 1, choiceIndex); }

    int getIndex() const noexcept { return index.load (std::memory_order_relaxed); }

    const StringArray choices;

private:
    std::atomic<int32> index;
    const int32 defaultIndex;
    const int32 numChoices;
    std::function<void()> valueChangedCallback;
};

} // namespace juce::tesk
