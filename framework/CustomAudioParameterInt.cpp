/*
 * Maps an integer range linearly to 0..1 and rounds on the way back. The constructor widens the
 * range to at least one step, so the divisor in convertTo0to1 is never zero. getText() shows the
 * off text at exactly 0 and the plain integer otherwise.
 */
#include "framework/CustomAudioParameterInt.h"

namespace juce::tesk
{

CustomAudioParameterInt::CustomAudioParameterInt (String parameterID, String parameterName, int minValueToUse,
                                                  int maxValueToUse, int defaultValueToUse, int initialValue,
                                                  std::function<void()> callback, String parameterLabel)
    : CustomAudioParameterGeneral (parameterID, parameterName, parameterName, parameterLabel),
      minValue (minValueToUse),
      maxValue (jmax (minValueToUse + 1, maxValueToUse)),
      value (initialValue),
      defaultValue (defaultValueToUse),
      valueChangedCallback (std::move (callback))
{
    initialNormalisedValue = convertTo0to1 (initialValue);
}

int CustomAudioParameterInt::convertFrom0to1 (float normalisedValue) const noexcept
{
    // The arithmetic is done in double. Example: for a range of 0..10 and x = 0.26, the plain
    // value is 2.6, which rounds to 3.
    const auto plain = (double) (maxValue - minValue) * (double) normalisedValue + minValue;

    // A non-finite position selects the minimum.
    if (! std::isfinite (plain))
        return minValue;

    // The plain value is limited before rounding so that roundToInt never sees a value outside the
    // int range.
    return limitRange (roundToInt (jlimit ((double) minValue, (double) maxValue, plain)));
}

float CustomAudioParameterInt::convertTo0to1 (int plainValue) const noexcept
{
    // The plain value is limited first, so out-of-range inputs give exactly 0 or 1.
    return (float) (limitRange (plainValue) - minValue) / (float) (maxValue - minValue);
}

void CustomAudioParameterInt::setValue (float newValue)
{
    value.store (convertFrom0to1 (newValue));

    if (valueChangedCallback)
        valueChangedCallback();
}

String CustomAudioParameterInt::getText (float normalisedValue, int) const
{
    if (offTextEnabled && normalisedValue == 0.0f)
        return offText;

    return String (convertFrom0to1 (normalisedValue));
}

float CustomAudioParameterInt::getValueForText (const String& text) const
{
    if (isOffText (text))
        return 0.0f;

    // getIntValue() reads a leading integer; text without one gives 0, which is then limited into
    // the range.
    return convertTo0to1 (text.getIntValue());
}

} // namespace juce::tesk
