/*
 * Declares the on/off parameter. The state is an atomic bool read with relaxed ordering, so reads
 * take no lock. The normalised view derived from it is only ever 0 or 1.
 */
#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <atomic>
#include <functional>

namespace juce::tesk
{

/** An on/off parameter shown with its two texts ("OFF" / "ON", "NO" / "YES", ...). */
class CustomAudioParameterBool : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterBool (String parameterID, String name, bool defaultValue, bool initialValue,
                              std::function<void()> valueChangedCallback, String falseText, String trueText);

    float getValue() const override { return get() ? 1.0f : 0.0f; }
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    // Two steps, off and on, matching getValue(), which returns only 0 or 1.
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;

    // This is the constructor's default, kept apart from the initial value; getDefaultValue()
    // picks between the two by mode.
    float getDefaultNormalisedValue() const override { return defaultValue ? 1.0f : 0.0f; }
    float getNormalisedValue() const override { return getValue(); }

    bool get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> value;
    const bool defaultValue;
    const String falseText;
    const String trueText;
    // May be empty; setValue() checks it before calling.
    std::function<void()> valueChangedCallback;
};

} // namespace juce::tesk
