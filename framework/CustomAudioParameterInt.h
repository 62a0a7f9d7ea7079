/*
 * Declares the integer parameter: an atomic int32 together with its limits. The conversion helpers
 * are public, so callers can map between plain and normalised values exactly as setValue() does.
 */
#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <atomic>
#include <functional>

namespace juce::tesk
{

/** An integer parameter. Part of the framework's parameter family; this plug-in creates none. */
class CustomAudioParameterInt : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterInt (String parameterID, String name, int minValue, int maxValue, int defaultValue,
                             int initialValue, std::function<void()> valueChangedCallback, String label);

    float getValue() const override { return convertTo0to1 (get()); }
    void setValue (float newValue) override;
    // Both ends are counted: a range of 0..10 gives 11 steps.
    int getNumSteps() const override { return maxValue - minValue + 1; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return false; }
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;

    float getDefaultNormalisedValue() const override { return convertTo0to1 (defaultValue); }
    float getNormalisedValue() const override { return getValue(); }

    int convertFrom0to1 (float normalisedValue) const noexcept;
    float convertTo0to1 (int plainValue) const noexcept;
    // Both conversions use this limit, so out-of-range stored or typed values read as the nearest
    // end.
    int limitRange (int plainValue) const noexcept { return jlimit (minValue, maxValue, plainValue); }

    int get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    const int32 minValue;
    const int32 maxValue;
    // The stored value is not limited at construction; getValue() limits it while converting.
    std::atomic<int32> value;
    const int32 defaultValue;
    std::function<void()> valueChangedCallback;
};

} // namespace juce::tesk
