/*
 * Declares the linear parameter. The plain value is an atomic float, and the public range sets
 * both the limits and the mapping used for the host's 0..1 position.
 */
#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <atomic>
#include <functional>

namespace juce::tesk
{

/** A parameter on a linear range, shown with one decimal. */
class CustomAudioParameterFloat : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterFloat (String parameterID, String name, float minValue, float maxValue,
                               float defaultValue, float initialValue,
                               std::function<void()> valueChangedCallback, String label);

    float getValue() const override;
    void setValue (float newValue) override;
    // The largest int32 count marks the value as effectively continuous, consistent with
    // isDiscrete() returning false.
    int getNumSteps() const override { return std::numeric_limits<int32>::max(); }
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;

    float getDefaultNormalisedValue() const override;
    float getNormalisedValue() const override { return getValue(); }

    /** The plain value in the parameter's own unit. */
    float get() const noexcept { return value.load (std::memory_order_relaxed); }

    // Public but const, so callers can map values with it but cannot change the limits after
    // construction.
    const NormalisableRange<float> range;

private:
    std::atomic<float> value;
    const float defaultValue;
    std::function<void()> valueChangedCallback;
    // getText() uses one decimal for every parameter of this type.
    const int32 numDecimals = 1;
};

} // namespace juce::tesk
