#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <atomic>
#include <functional>

namespace juce::tesk
{

/** A parameter on a logarithmic range in double precision (frequencies), shown with two
    decimals. The range's minimum must be above 0. */
class CustomAudioParameterDoubleLog : public CustomAudioParameterGeneral
{
public:
    CustomAudioParameterDoubleLog (String parameterID, String name, double minValue, double maxValue,
                                   double defaultValue, double initialValue,
                                   std::function<void()> valueChangedCallback, String label);

    float getValue() const override;
    void setValue (float newValue) override;
    int getNumSteps() const override { return std::numeric_limits<int32>::max(); }
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const String& text) const override;

    float getDefaultNormalisedValue() const override;
    float getNormalisedValue() const override { return getValue(); }

    /** The plain value, from a normalised one, limited to the range. */
    double convertFrom0to1 (float normalisedValue) const;
    /** The normalised position of a plain value, limited to the range first. */
    float convertTo0to1 (double plainValue) const;
    double limitRange (double plainValue) const { return jlimit (minValue, maxValue, plainValue); }

    /** The plain value in the parameter's own unit. */
    double get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<double> value;
    const double defaultValue;
    const double minValue;
    const double maxValue;
    std::function<void()> valueChangedCallback;
    const int32 numDecimals = 2;
};

} // namespace juce::tesk
