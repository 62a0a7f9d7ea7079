/*
 * Converts numbers to and from SI-prefixed text. Formatting picks the largest power of ten, from T
 * down to f, that the magnitude reaches and divides by it. Parsing either reads an exponent form
 * or splits the text into its digits and its letters, then matches the letters against the prefix
 * table.
 */
#include "framework/EngineeringNotation.h"

#include <cmath>

namespace juce::tesk
{

String formatEngineering (double value, int decimals, bool trimZeros)
{
    struct Scale { double power; const char* suffix; };
    // Ordered from largest to smallest, so the first power the magnitude reaches gives the prefix;
    // zero, NaN and magnitudes below 1e-15 reach none.
    static constexpr Scale scales[] = {
        { 1.0e12, "T" }, { 1.0e9, "G" }, { 1.0e6, "Meg" }, { 1.0e3, "k" }, { 1.0, "" },
        { 1.0e-3, "m" }, { 1.0e-6, "u" }, { 1.0e-9, "n" }, { 1.0e-12, "p" }, { 1.0e-15, "f" }
    };

    const auto magnitude = std::abs (value);
    const Scale* chosen = nullptr;

    for (const auto& scale : scales)
    {
        if (magnitude >= scale.power)
        {
            chosen = &scale;
            break;
        }
    }

    // With no prefix the value is printed unscaled, and with 0 decimals the result is an empty
    // string, so 0 with 0 decimals gives "".
    if (chosen == nullptr)
        return decimals > 0 ? String (value, decimals) : String();

    // A division by the power of ten, not a multiplication by its inverse, so that the
    // scaled value rounds the same way for every prefix.
    const auto scaled = value / chosen->power;
    // With 0 decimals the scaled value is rounded to an integer: 1600 scales to 1.6 and gives
    // "2k".
    auto number = decimals > 0 ? String (scaled, decimals) : String (roundToInt (scaled));

    // Only text with a point is trimmed, so "100" keeps its zeros; "1.50" becomes "1.5" and "2.00"
    // becomes "2".
    if (trimZeros && number.containsChar ('.'))
        number = number.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return number + chosen->suffix;
}

double parseEngineering (const String& text)
{
    const auto t = text.toLowerCase();

    // An 'e' outside "meg" marks exponent form: "2.5e3" splits into 2.5 and 3, giving 2500, and
    // any prefix letters are dropped.
    if (t.containsChar ('e') && ! t.contains ("meg"))
    {
        const auto e = t.indexOfChar ('e');
        const auto mantissa = t.substring (0, e).retainCharacters ("0123456789.-").getDoubleValue();
        const auto exponent = t.substring (e + 1).retainCharacters ("0123456789.-+").getDoubleValue();
        return mantissa * std::pow (10.0, exponent);
    }

    // Digits, point and minus are kept wherever they stand and the letters are collected apart, so
    // "1.5k" gives 1.5 and "k"; only an exact letter match applies a factor, so "1.5khz" stays
    // 1.5.
    const auto number = t.retainCharacters ("0123456789.-").getDoubleValue();
    const auto letters = t.retainCharacters ("abcdefghijklmnopqrstuvwxyz");

    struct Prefix { const char* letters; double factor; };
    static constexpr Prefix prefixes[] = {
        { "k", 1.0e3 }, { "meg", 1.0e6 }, { "g", 1.0e9 }, { "t", 1.0e12 }, { "m", 1.0e-3 },
        { "u", 1.0e-6 }, { "n", 1.0e-9 }, { "p", 1.0e-12 }, { "f", 1.0e-15 }
    };

    for (const auto& prefix : prefixes)
        if (letters == prefix.letters)
            return number * prefix.factor;

    return number;
}

} // namespace juce::tesk
