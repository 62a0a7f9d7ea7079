#include "framework/CustomAudioParameterChoice.h"

namespace juce::tesk
{

CustomAudioParameterChoice::CustomAudioParameterChoice (String parameterID, String parameterName, StringArray choicesToUse,
                                                        int defaultIndexToUse, int initialIndex,
                                                        std::function<void()> callback)
    : CustomAudioParameterGeneral (parameterID, parameterName, parameterName, {}),
      choices (std::move (choicesToUse)),
      index (initialIndex),
      defaultIndex (defaultIndexToUse),
      numChoices (choices.size()),
      valueChangedCallback (std::move (callback))
{
    initialNormalisedValue = convertTo0to1 (initialIndex);
}

int CustomAudioParameterChoice::convertFrom0to1 (float normalisedValue) const noexcept
{
    // Limited before rounding, so that values far outside 0..1 cannot overflow the
    // conversion; a non-finite value selects the first choice.
    const auto scaled = (float) (numChoices - 1) * normalisedValue;

    if (! std::isfinite (scaled))
        return 0;

    return limitRange (roundToInt (jlimit (0.0f, (float) jmax (0, numChoices - 1), scaled)));
}

float CustomAudioParameterChoice::convertTo0to1 (int choiceIndex) const noexcept
{
    // With a single choice every index maps to 0 rather than dividing by zero.
    if (numChoices < 2)
        return 0.0f;

    return jlimit (0.0f, 1.0f, (float) choiceIndex / (float) (numChoices - 1));
}

void CustomAudioParameterChoice::setValue (float newValue)
{
    index.store (convertFrom0to1 (newValue));

    if (valueChangedCallback)
        valueChangedCallback();
}

String CustomAudioParameterChoice::getText (float normalisedValue, int) const
{
    return choices[convertFrom0to1 (normalisedValue)];
}

float CustomAudioParameterChoice::getValueForText (const String& text) const
{
    const auto found = choices.indexOf (text, false);

    // A text that is not among the choices selects the last one.
    return found >= 0 ? convertTo0to1 (found) : 1.0f;
}

} // namespace juce::tesk
