#pragma once

#include <juce_core/juce_core.h>

namespace juce::tesk
{

/** Formats x with an SI prefix ("k", "Meg", "m", ...): 1500 with 2 decimals gives "1.50k".
    The prefix is chosen from |x| before rounding; trimZeros strips trailing zeros and a
    trailing point. */
String formatEngineering (double value, int decimals, bool trimZeros);

/** Reads a number written with an SI prefix or in exponent form ("1.5k", "1meg", "2.5e3").
    The text is lower-cased first, so "M" means milli; a unit left in the text ("1.5khz")
    defeats the prefix. */
double parseEngineering (const String& text);

} // namespace juce::tesk
