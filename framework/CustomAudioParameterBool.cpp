/*
 * Stores an on/off state and maps it to the host's 0..1 scale. setValue() turns any value into a
 * state and then runs the owner's callback. getText() shows the false or true text.
 * getValueForText() reads numbers back as 0 or 1.
 */
#include "framework/CustomAudioParameterBool.h"

namespace juce::tesk
{

CustomAudioParameterBool::CustomAudioParameterBool (String parameterID, String parameterName, bool defaultValueToUse,
                                                    bool initialValue, std::function<void()> callback,
                                                    String falseTextToUse, String trueTextToUse)
    : CustomAudioParameterGeneral (parameterID, parameterName, parameterName, {}),
      value (initialValue),
      defaultValue (defaultValueToUse),
      falseText (std::move (falseTextToUse)),
      trueText (std::move (trueTextToUse)),
      valueChangedCallback (std::move (callback))
{
    // The initial state is kept in normalised form as exactly 0 or 1.
    initialNormalisedValue = initialValue ? 1.0f : 0.0f;
}

void CustomAudioParameterBool::setValue (float newValue)
{
    // Only values strictly above 0.5 count as on, so exactly 0.5 stores off.
    value.store (newValue > 0.5f);

    // The callback runs after every call, even when the state does not change.
    if (valueChangedCallback)
        valueChangedCallback();
}

float CustomAudioParameterBool::getDefaultValue() const
{
    // In the initial-value mode, the stored initial value is snapped to 0 or 1, so the default is
    // always a reachable state.
    if (defaultValueMode == defaultIsInitialValueMode)
        return initialNormalisedValue > 0.5f ? 1.0f : 0.0f;

    return getDefaultNormalisedValue();
}

String CustomAudioParameterBool::getText (float normalisedValue, int) const
{
    return normalisedValue > 0.5f ? trueText : falseText;
}

float CustomAudioParameterBool::getValueForText (const String& text) const
{
    // Only numbers are read: any non-zero integer is on. The display texts are not recognised.
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}

} // namespace juce::tesk
