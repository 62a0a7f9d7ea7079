/*
 * The linear counterpart of the logarithmic parameter: a float stored atomically and converted
 * through a NormalisableRange. Normalised results are clamped to 0..1, so a plain value outside
 * the range still reports a valid position. Parsing strips the label only when it appears among
 * the typed letters; otherwise the number read from the text is used as it is.
 */
#include "framework/CustomAudioParameterFloat.h"

#include "framework/EngineeringNotation.h"

namespace juce::tesk
{

CustomAudioParameterFloat::CustomAudioParameterFloat (String parameterID, String parameterName, float minValue,
                                                      float maxValue, float defaultValueToUse,
                                                      float initialValue,
                                                      std::function<void()> callback, String parameterLabel)
    : CustomAudioParameterGeneral (parameterID, parameterName, parameterName, parameterLabel),
      range (minValue, maxValue),
      value (initialValue),
      defaultValue (defaultValueToUse),
      valueChangedCallback (std::move (callback))
{
    // The clamp keeps an out-of-range initial value from producing a position outside 0..1.
    initialNormalisedValue = jlimit (0.0f, 1.0f, range.convertTo0to1 (initialValue));
}

float CustomAudioParameterFloat::getValue() const
{
    return jlimit (0.0f, 1.0f, range.convertTo0to1 (get()));
}

void CustomAudioParameterFloat::setValue (float newValue)
{
    // A host that sends a non-finite value leaves the parameter where it was, so it can
    // never reach the audio path.
    if (std::isfinite (newValue))
        value.store (range.convertFrom0to1 (newValue));

    if (valueChangedCallback)
        valueChangedCallback();
}

float CustomAudioParameterFloat::getDefaultNormalisedValue() const
{
    return jlimit (0.0f, 1.0f, range.convertTo0to1 (defaultValue));
}

String CustomAudioParameterFloat::getText (float normalisedValue, int maximumStringLength) const
{
    if (offTextEnabled && normalisedValue == 0.0f)
        return offText;

    // The position is clamped before conversion, so out-of-range host positions show a limit's
    // value.
    return formatPlainValue (range.convertFrom0to1 (jlimit (0.0f, 1.0f, normalisedValue)), numDecimals, maximumStringLength);
}

float CustomAudioParameterFloat::getValueForText (const String& text) const
{
    if (isOffText (text))
        return 0.0f;

    auto number = text.getDoubleValue();

    if (engineeringNotation)
    {
        // Only line breaks are kept here, and the label is matched as given, without stripping
        // digits from it.
        const auto letters = text.removeCharacters ("-0123456789. ");
        const auto position = label.isEmpty() ? 0 : letters.indexOfIgnoreCase (label);

        // When the label is not found, the leading number is kept, and any prefix letters are
        // ignored.
        if (position >= 0)
        {
            const auto rest = letters.substring (0, position) + letters.substring (position + label.length());
            // The number passes through float before it becomes text, so the parser receives the
            // float-rounded digits.
            number = parseEngineering (String ((float) number) + rest);
        }
    }

    // Text that reads as a non-finite number ("nan", "inf") leaves the value as it was.
    if (! std::isfinite (number) || ! std::isfinite (text.getDoubleValue()))
        return getValue();

    return jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) number));
}

} // namespace juce::tesk
