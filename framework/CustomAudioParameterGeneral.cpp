/*
 * Holds the behaviour every parameter kind shares: choosing between the initial and the default
 * value, the optional off text, formatting a plain number as host text, and building the compact
 * and full display texts. getDisplayText() reads the current normalised value and asks the
 * subclass's getText() for the number. It then reshapes that text according to engineering
 * notation and to whether the label starts with a line feed.
 */
#include "framework/CustomAudioParameterGeneral.h"

#include "framework/EngineeringNotation.h"

namespace juce::tesk
{

namespace
{
    /** A value that starts with "-0" (a negative number that rounds to zero) loses its sign. */
    String withoutNegativeZero (const String& number)
    {
        // Example: "-0.4" cut to "-0" becomes "0".
        return number.startsWith ("-0") ? number.substring (1) : number;
    }

    String joinWithLabel (const String& text, const String& label)
    {
        return label.isEmpty() ? text : text + " " + label;
    }
}

// The parameter version hint is 0. The label goes into the base attributes, where the subclasses
// and getDisplayText() read it as the unit.
CustomAudioParameterGeneral::CustomAudioParameterGeneral (const String& parameterID, const String& parameterName,
                                                          const String& secondNameToUse, const String& parameterLabel)
    : AudioProcessorParameterWithID (ParameterID { parameterID, 0 }, parameterName,
                                     AudioProcessorParameterWithIDAttributes().withLabel (parameterLabel)),
      secondName (secondNameToUse)
{
}

float CustomAudioParameterGeneral::getDefaultValue() const
{
    // Only mode 5 answers the initial value; every other mode answers the constructor's default.
    if (defaultValueMode == defaultIsInitialValueMode)
        return initialNormalisedValue;

    return getDefaultNormalisedValue();
}

void CustomAudioParameterGeneral::setOffText (const String& text)
{
    offTextEnabled = true;
    offText = text;
}

String CustomAudioParameterGeneral::formatPlainValue (double plainValue, int decimals,
                                                      int maximumStringLength) const
{
    String text;

    if (engineeringNotation)
        text = formatEngineering (plainValue, decimals, trimTrailingZeros);
    else if (decimals != 0)
        text = String (plainValue, decimals);
    else
        text = String (roundToInt (plainValue));

    // A length of 0 or less means no cut.
    return maximumStringLength >= 1 ? text.substring (0, maximumStringLength) : text;
}

bool CustomAudioParameterGeneral::isOffText (const String& text) const
{
    return offTextEnabled && text.trim().equalsIgnoreCase (offText);
}

String CustomAudioParameterGeneral::getDisplayText (bool full) const
{
    const auto value = getNormalisedValue();

    if (offTextEnabled && value == 0.0f)
        return offText;

    // A limit of 1000 characters leaves ordinary value texts uncut.
    auto t = getText (value, 1000);
    const auto& unit = label;

    // Number, line break, then prefix and unit: used with labels that start with a line feed.
    const auto twoLines = [&unit] (const String& text)
    {
        // Example: text "1.50 k" with unit "\nHz" gives number "1.50" and prefix "k", so the
        // result is "1.50 \nkHz".
        const auto number = text.toLowerCase().removeCharacters ("abcdefghijklmnopqrstuvwxyz ");
        const auto prefix = text.removeCharacters ("-0123456789. ");
        return number + " \n" + prefix + unit.substring (1);
    };

    if (! full)
    {
        if (! engineeringNotation)
        {
            // The decimals are cut, not rounded, so 12.9 shows as 12.
            if (t.containsChar ('.'))
                t = t.upToFirstOccurrenceOf (".", false, false);

            return joinWithLabel (withoutNegativeZero (t), unit);
        }

        if (t.containsChar ('.'))
        {
            const auto integerPart = t.upToFirstOccurrenceOf (".", false, false);
            String number;

            // A single-digit integer part keeps two decimals and larger ones keep none: "2.345 k"
            // becomes "2.34 k", and "12.3 k" becomes "12 k".
            if (integerPart.length() == 1)
                number = t.substring (0, t.indexOfChar ('.') + 3)
                             .toLowerCase()
                             .removeCharacters ("abcdefghijklmnopqrstuvwxyz ");
            else
                number = integerPart;

            t = withoutNegativeZero (number) + t.removeCharacters ("0123456789.-");
        }

        if (unit.isEmpty())
            return t;

        if (unit.startsWithChar ('\n'))
            return twoLines (t);

        return t + " " + unit;
    }

    if (! engineeringNotation)
        return joinWithLabel (t, unit);

    if (unit.isEmpty())
        return t;

    if (unit.startsWithChar ('\n'))
        return twoLines (t);

    // The kilo prefix is moved next to the unit: "1.5k" with unit "Hz" gives "1.5 kHz".
    if (t.containsChar ('k'))
        return t.upToFirstOccurrenceOf ("k", false, false) + " k" + unit;

    return t + " " + unit;
}

} // namespace juce::tesk
