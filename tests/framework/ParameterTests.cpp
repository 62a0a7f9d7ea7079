// Value and text rules of the four parameter kinds and the engineering notation.
#include "framework/CustomAudioParameterBool.h"
#include "framework/CustomAudioParameterChoice.h"
#include "framework/CustomAudioParameterDoubleLog.h"
#include "framework/CustomAudioParameterFloat.h"
#include "framework/CustomAudioParameterInt.h"
#include "framework/EngineeringNotation.h"

#include <gtest/gtest.h>

#include <limits>

namespace parameter_tests
{

using namespace juce;
using namespace juce::tesk;

namespace
{
    // Builds a log-scaled 20 to 20000 Hz parameter with engineering notation on, whose initial and
    // default values are both the given one.
    std::unique_ptr<CustomAudioParameterDoubleLog> makeFrequency (double initial = 1000.0)
    {
        auto p = std::make_unique<CustomAudioParameterDoubleLog> ("F", "Frequency", 20.0, 20000.0, initial, initial,
                                                                  nullptr, "Hz");
        p->engineeringNotation = true;
        return p;
    }

    // Builds a linear float parameter with no change callback, using the same value as initial and
    // default.
    std::unique_ptr<CustomAudioParameterFloat> makeFloat (float min, float max, float initial, const char* label)
    {
        return std::make_unique<CustomAudioParameterFloat> ("P", "Param", min, max, initial, initial, nullptr, label);
    }

    // With four choices, index i normalises to i / 3.
    const StringArray fourChoices { "A", "B", "C", "D" };
}

// The prefix is chosen from the unrounded value. So 999.999 with 2 decimals stays unprefixed and
// prints "1000.00", not "1.00k", while 1500 with 0 decimals prints "2k".
TEST (EngineeringNotation, FormatsWithThePrefixChosenBeforeRounding)
{
    struct Case { double value; int decimals; bool trim; const char* expected; };
    const Case cases[] = {
        { 1500.0, 2, false, "1.50k" },
        { 20000.0, 2, false, "20.00k" },
        { 440.0, 2, true, "440" },
        { 0.0025, 1, false, "2.5m" },
        { 999.999, 2, false, "1000.00" },
        { -2500.0, 1, false, "-2.5k" },
        { 2.0e6, 2, false, "2.00Meg" },
        { 3.3e9, 1, false, "3.3G" },
        { 4.7e-6, 1, false, "4.7u" },
        { 1500.0, 0, false, "2k" },
        { 1.5e12, 3, true, "1.5T" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatEngineering (c.value, c.decimals, c.trim), String (c.expected)) << c.value;
}

// The cases show that a prefix scales the number only when it ends the text; "1.5k" gives 1500 but
// "1.5khz" gives 1.5.
TEST (EngineeringNotation, ParsesPrefixesExponentsAndIgnoresUnknownLetters)
{
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "1M", 0.001 },      // lower-cased first: a capital M is milli
        { "1meg", 1.0e6 },
        { "2.5e3", 2500.0 },
        { "3 kHz", 3.0 },     // a unit left in the text defeats the prefix
        { "1.5k", 1500.0 },
        { "1.5khz", 1.5 },
        { "-4u", -4.0e-6 },
        { "7", 7.0 },
        { "e3", 0.0 },        // an empty mantissa reads as 0
        { "2G", 2.0e9 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (parseEngineering (c.text), c.expected) << c.text;
}

// The value is scaled by 3 and rounded half to even, then clamped to 0..3. For example 0.5 becomes
// 1.5, which rounds to 2; NaN gives 0. After each set, getValue reports the snapped index / 3.
TEST (ChoiceParameter, RoundsHalvesToEvenAndClampsTheIndex)
{
    CustomAudioParameterChoice p ("C", "Choice", fourChoices, 0, 0, nullptr);

    struct Case { float value; int index; };
    const Case cases[] = {
        { 0.5f, 2 },          // 1.5 goes to the even neighbour
        { 0.5f / 3.0f, 0 },   // 0.5 goes to 0
        { 2.5f / 3.0f, 2 },   // 2.5 goes to 2
        { -1.0f, 0 },
        { 7.0f, 3 },
        { 1.0f, 3 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
    {
        p.setValue (c.value);
        EXPECT_EQ (p.getIndex(), c.index) << c.value;
        EXPECT_FLOAT_EQ (p.getValue(), (float) c.index / 3.0f);
    }
}

// Matching is case sensitive, so "c" misses "C" and, like any unknown text, reads as the last
// choice, 1.0. The default index 1 gives a default of 1/3.
TEST (ChoiceParameter, MatchesTextsExactlyAndAnswersTheLastChoiceForUnknownText)
{
    CustomAudioParameterChoice p ("C", "Choice", fourChoices, 1, 1, nullptr);

    EXPECT_FLOAT_EQ (p.getValueForText ("C"), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("A"), 0.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("c"), 1.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("nothing"), 1.0f);
    EXPECT_EQ (p.getText (1.0f / 3.0f, 0), "B");
    EXPECT_EQ (p.getNumSteps(), 4);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 1.0f / 3.0f);
}

// The default is false and the initial value true; the constructor applies the initial value
// without firing the callback.
TEST (BoolParameter, ReadsOnlyIntegersFromText)
{
    int calls = 0;
    CustomAudioParameterBool p ("B", "Bool", false, true, [&] { ++calls; }, "OFF", "ON");

    EXPECT_TRUE (p.get());                      // the initial value, without a callback
    EXPECT_EQ (calls, 0);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.0f);

    // Only integer text is read: "ON" gives 0, and any nonzero integer such as -3 gives 1.
    EXPECT_FLOAT_EQ (p.getValueForText ("ON"), 0.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("1"), 1.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("-3"), 1.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("0"), 0.0f);

    // The text reads ON only above 0.5, so exactly 0.5 is OFF.
    EXPECT_EQ (p.getText (0.51f, 0), "ON");
    EXPECT_EQ (p.getText (0.5f, 0), "OFF");

    // Setting 0.5 makes the value false and fires the callback once.
    p.setValue (0.5f);
    EXPECT_FALSE (p.get());
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (p.isBoolean());
    EXPECT_EQ (p.getNumSteps(), 2);
}

// For the range -24..24, initial 6 normalises to (6 + 24) / 48 = 30/48 and default 0 to 24/48 =
// 0.5.
TEST (FloatParameter, ClampsToItsRangeAndCallsBackAfterEverySet)
{
    int calls = 0;
    CustomAudioParameterFloat p ("G", "Gain", -24.0f, 24.0f, 0.0f, 6.0f, [&] { ++calls; }, "dB");

    EXPECT_FLOAT_EQ (p.get(), 6.0f);
    EXPECT_FLOAT_EQ (p.initialNormalisedValue, 30.0f / 48.0f);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.5f);

    // With defaultValueMode 5, getDefaultValue answers the initial value instead of the default.
    p.defaultValueMode = 5;
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 30.0f / 48.0f);
    p.defaultValueMode = 0;

    p.setValue (1.7f);
    EXPECT_FLOAT_EQ (p.get(), 24.0f);
    p.setValue (-0.2f);
    EXPECT_FLOAT_EQ (p.get(), -24.0f);
    // The infinite value leaves the value alone, yet calls reaches 3 after three sets, so the
    // callback also runs for the ignored one.
    p.setValue (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (p.get(), -24.0f);        // a non-finite value from a host is ignored
    EXPECT_EQ (calls, 3);

    // Text carries one decimal. The second argument is JUCE's maximum string length: 0 means
    // unlimited, while 2 cuts "12.0" to "12".
    EXPECT_EQ (p.getText (0.5f, 0), "0.0");
    EXPECT_EQ (p.getText (1.0f, 0), "24.0");
    EXPECT_EQ (p.getText (2.0f, 0), "24.0");
    EXPECT_EQ (p.getText (0.75f, 2), "12");
    // A continuous parameter reports int max as its step count.
    EXPECT_EQ (p.getNumSteps(), std::numeric_limits<int>::max());
    EXPECT_FALSE (p.isDiscrete());
}

TEST (FloatParameter, ParsesTypedTextAndKeepsTheValueForNonFiniteText)
{
    auto p = makeFloat (-24.0f, 24.0f, 6.0f, "dB");

    // "12" maps to (12 + 24) / 48 = 0.75, "-100" clamps to 0, and a trailing unit is ignored.
    EXPECT_FLOAT_EQ (p->getValueForText ("12"), 0.75f);
    EXPECT_FLOAT_EQ (p->getValueForText ("-100"), 0.0f);
    EXPECT_FLOAT_EQ (p->getValueForText ("12 dB"), 0.75f);

    // Non-finite text returns the current normalised value, so reading it changes nothing.
    for (auto* text : { "nan", "inf", "-inf" })
        EXPECT_FLOAT_EQ (p->getValueForText (text), p->getValue()) << text;
}

TEST (FloatParameter, ShowsTheOffTextOnlyAtExactlyZero)
{
    // At normalised 0 this parameter sits at -96 dB, the only point where the off text replaces
    // the number.
    auto p = makeFloat (-96.0f, 0.0f, -96.0f, "dB");
    p->setOffText ("OFF");

    EXPECT_EQ (p->getText (0.0f, 0), "OFF");
    EXPECT_EQ (p->getText (0.0001f, 0), "-96.0");
    EXPECT_EQ (p->getDisplayText (true), "OFF");

    // The off text is matched regardless of case and surrounding spaces.
    for (auto* text : { "OFF", "off", "  Off  " })
        EXPECT_FLOAT_EQ (p->getValueForText (text), 0.0f) << text;

    // At 0.5 the value is -48 dB: the full display keeps one decimal, the compact one none.
    p->setValue (0.5f);
    EXPECT_EQ (p->getDisplayText (true), "-48.0 dB");
    EXPECT_EQ (p->getDisplayText (false), "-48 dB");
}

// Compact text truncates toward zero (12.9 gives 12, -12.9 gives -12) and writes -0.4 as "0", not
// "-0".
TEST (FloatParameter, CompactDisplayTextCutsDecimalsAndDropsTheSignOfZero)
{
    struct Case { float value; const char* label; const char* full; const char* compact; };
    const Case cases[] = {
        { -0.4f, "%", "-0.4 %", "0 %" },
        { 12.9f, "%", "12.9 %", "12 %" },
        { -12.9f, "dB", "-12.9 dB", "-12 dB" },
        { 0.5f, "", "0.5", "0" },
    };

    for (const auto& c : cases)
    {
        auto p = makeFloat (-100.0f, 100.0f, c.value, c.label);
        EXPECT_EQ (p->getDisplayText (true), String (c.full)) << c.value;
        EXPECT_EQ (p->getDisplayText (false), String (c.compact)) << c.value;
    }
}

// The mapping is 20 * 1000^x, so 0.5 gives sqrt(20 * 20000), about 632.5, and 1/3 gives 200.
// Inputs outside the range clamp to its ends.
TEST (DoubleLogParameter, MapsLogarithmically)
{
    auto p = makeFrequency();

    EXPECT_DOUBLE_EQ (p->convertFrom0to1 (0.0f), 20.0);
    EXPECT_NEAR (p->convertFrom0to1 (1.0f), 20000.0, 1.0e-9);
    EXPECT_NEAR (p->convertFrom0to1 (0.5f), std::sqrt (20.0 * 20000.0), 1.0e-6);
    EXPECT_DOUBLE_EQ (p->convertFrom0to1 (-3.0f), 20.0);
    EXPECT_FLOAT_EQ (p->convertTo0to1 (1.0e9), 1.0f);
    EXPECT_FLOAT_EQ (p->convertTo0to1 (1.0), 0.0f);

    p->setValue (1.0f / 3.0f);
    EXPECT_NEAR (p->get(), 200.0, 1.0e-4);
}

TEST (DoubleLogParameter, RendersEngineeringTextsWithTheUnit)
{
    struct Case { double value; const char* text; const char* full; const char* compact; };
    const Case cases[] = {
        { 1000.0, "1.00k", "1.00 kHz", "1.00k Hz" },
        { 440.0, "440.00", "440.00 Hz", "440 Hz" },
        { 20000.0, "20.00k", "20.00 kHz", "20k Hz" },
        { 20.0, "20.00", "20.00 Hz", "20 Hz" },
        { 1500.0, "1.50k", "1.50 kHz", "1.50k Hz" },
    };

    for (const auto& c : cases)
    {
        auto p = makeFrequency (c.value);
        EXPECT_EQ (p->getText (p->getValue(), 0), String (c.text)) << c.value;
        EXPECT_EQ (p->getDisplayText (true), String (c.full)) << c.value;
        EXPECT_EQ (p->getDisplayText (false), String (c.compact)) << c.value;
    }

    // A maximum length of 3 cuts "1.50k" to "1.5"; 0 leaves it whole.
    auto p = makeFrequency (1500.0);
    EXPECT_EQ (p->getText (p->getValue(), 3), "1.5");
    EXPECT_EQ (p->getText (p->getValue(), 0), "1.50k");
}

// Unlike parseEngineering alone, where "3 kHz" read as 3, the parameter reads "2 kHz" as 2000.
// Parsed values are clamped to 20..20000.
TEST (DoubleLogParameter, ParsesTypedFrequencies)
{
    auto p = makeFrequency();

    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "1.5k", 1500.0 },
        { "2 kHz", 2000.0 },
        { "2k", 2000.0 },
        { "1.5 kHz", 1500.0 },
        { "440 Hz", 440.0 },
        { "440", 440.0 },
        { "5", 20.0 },          // clamped to the range
        { "1meg", 20000.0 },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (p->getValueForText (c.text), p->convertTo0to1 (c.expected)) << c.text;

    // "1e999" overflows to infinity, so like "nan" and "inf" it keeps the current value.
    for (auto* text : { "nan", "inf", "1e999" })
        EXPECT_FLOAT_EQ (p->getValueForText (text), p->getValue()) << text;
}

// For the range -2..6, initial 4 normalises to (4 + 2) / 8 = 0.75 and default 0 to 2/8 = 0.25. The
// nine integers give 9 steps.
TEST (IntParameter, MapsIntegersAcrossItsRange)
{
    CustomAudioParameterInt p ("I", "Int", -2, 6, 0, 4, nullptr, "");

    EXPECT_EQ (p.get(), 4);
    EXPECT_FLOAT_EQ (p.getValue(), 0.75f);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.25f);
    EXPECT_EQ (p.getNumSteps(), 9);

    p.setValue (0.5f);
    EXPECT_EQ (p.get(), 2);
    // A normalised value above 1 clamps to the top integer, 6, and text above the range clamps to
    // 1.
    p.setValue (3.0f);
    EXPECT_EQ (p.get(), 6);
    EXPECT_EQ (p.getText (0.0f, 0), "-2");
    EXPECT_FLOAT_EQ (p.getValueForText ("100"), 1.0f);

    // Once an off text is set, it replaces the bottom value's number and is parsed back to 0
    // regardless of case.
    p.setOffText ("OFF");
    EXPECT_EQ (p.getText (0.0f, 0), "OFF");
    EXPECT_FLOAT_EQ (p.getValueForText ("off"), 0.0f);
}

} // namespace parameter_tests
