/*
 * Maps a double-precision value on a logarithmic range to and from 0..1 by interpolating between
 * the base-10 logarithms of its limits. It also renders and parses the host texts, including
 * engineering notation, where the unit is stripped from typed text before the number is parsed.
 * Every conversion limits to the range, so out-of-range host positions and typed numbers end at
 * the nearest limit.
 */
#include "framework/CustomAudioParameterDoubleLog.h"

#include "framework/EngineeringNotation.h"

#include <cmath>

namespace juce::tesk
{

CustomAudioParameterDoubleLog::CustomAudioParameterDoubleLog (String parameterID, String parameterName,
                                                              double minValueToUse, double maxValueToUse,
                                                              double defaultValueToUse, double initialValue,
                                                              std::function<void()> callback, String parameterLabel)
    : CustomAudioParameterGeneral (parameterID, parameterName, parameterName, parameterLabel),
      value (initialValue),
      defaultValue (defaultValueToUse),
      minValue (minValueToUse),
      maxValue (maxValueToUse),
      valueChangedCallback (std::move (callback))
{
    // The logarithms need a positive minimum and a non-zero span, or the normalising division has
    // no meaning.
    jassert (minValue > 0.0 && maxValue > minValue);
    initialNormalisedValue = convertTo0to1 (initialValue);
}

double CustomAudioParameterDoubleLog::convertFrom0to1 (float normalisedValue) const
{
    const auto lo = std::log10 (minValue);
    const auto hi = std::log10 (maxValue);
    // Example: for a range of 20..20000 and x = 0.5, this gives 10^(1.301 + 0.5 * 3) = 10^2.801,
    // about 632.5.
    return limitRange (std::pow (10.0, lo + (double) normalisedValue * (hi - lo)));
}

float CustomAudioParameterDoubleLog::convertTo0to1 (double plainValue) const
{
    // Limiting first keeps the result within 0..1 and keeps log10 away from zero and negative
    // values.
    const auto limited = limitRange (plainValue);
    return (float) ((std::log10 (limited) - std::log10 (minValue))
                    / (std::log10 (maxValue) - std::log10 (minValue)));
}

float CustomAudioParameterDoubleLog::getValue() const
{
    return convertTo0to1 (get());
}

void CustomAudioParameterDoubleLog::setValue (float newValue)
{
    // A host that sends a non-finite value leaves the parameter where it was.
    if (std::isfinite (newValue))
        value.store (convertFrom0to1 (newValue));

    if (valueChangedCallback)
        valueChangedCallback();
}

float CustomAudioParameterDoubleLog::getDefaultNormalisedValue() const
{
    return convertTo0to1 (defaultValue);
}

String CustomAudioParameterDoubleLog::getText (float normalisedValue, int maximumStringLength) const
{
    // Only an exact 0 shows the off text; positions just above it still show a number.
    if (offTextEnabled && normalisedValue == 0.0f)
        return offText;

    return formatPlainValue (convertFrom0to1 (normalisedValue), numDecimals, maximumStringLength);
}

float CustomAudioParameterDoubleLog::getValueForText (const String& text) const
{
    if (isOffText (text))
        return 0.0f;

    double plain = text.getDoubleValue();

    if (engineeringNotation)
    {
        // Digits, sign, point, spaces and line breaks are removed to leave only letters. The label
        // is stripped the same way, so a label that starts with a line feed still yields its plain
        // unit.
        static const char* const numberCharacters = "-0123456789. \n\r";
        const auto unit = label.removeCharacters (numberCharacters);
        const auto letters = text.removeCharacters (numberCharacters);
        // With no unit, the position is 0, so every letter is passed on as a prefix.
        const auto position = unit.isEmpty() ? 0 : letters.indexOfIgnoreCase (unit);

        if (position < 0)
        {
            // When the unit is not among the letters, the whole text, with its spaces removed,
            // goes to the engineering parser.
            plain = parseEngineering (text.removeCharacters (" "));
        }
        else
        {
            const auto rest = letters.substring (0, position) + letters.substring (position + unit.length());
            // Example: with label "Hz" and text "1.5 kHz", the letters are "kHz" and the unit is
            // found at 1, leaving "k", so the parser receives "1.5k".
            plain = parseEngineering (String (plain) + rest);
        }
    }

    // Text that reads as a non-finite number ("nan", "inf") leaves the value as it was.
    if (! std::isfinite (plain) || ! std::isfinite (text.getDoubleValue()))
        return getValue();

    return convertTo0to1 (plain);
}

} // namespace juce::tesk
