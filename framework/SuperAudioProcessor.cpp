#include "framework/SuperAudioProcessor.h"

#include "framework/ProductDataFolder.h"

namespace juce::tesk
{

SuperAudioProcessor::SuperAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", AudioChannelSet::stereo(), true)
                          .withOutput ("Output", AudioChannelSet::stereo(), true))
{
}

SuperAudioProcessor::~SuperAudioProcessor()
{
    presetTimer.stopTimer();
}

const String SuperAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

const String SuperAudioProcessor::getProgramName (int)
{
    const auto file = getCurrentPresetFile();

    if (file.existsAsFile())
        return file.getFileNameWithoutExtension();

    return getDefaultPresetName();
}

//==============================================================================
File SuperAudioProcessor::getPluginDataFolder()
{
    return getProductDataFolder();
}

File SuperAudioProcessor::getPresetsFolder (bool)
{
    return getPluginDataFolder().getChildFile ("./Presets/");
}

File SuperAudioProcessor::getCurrentPresetFile() const
{
    const ScopedLock sl (presetLock);
    return currentPresetFile;
}

void SuperAudioProcessor::setCurrentPresetFile (const File& file)
{
    const ScopedLock sl (presetLock);
    currentPresetFile = file;
}

CustomAudioParameterGeneral* SuperAudioProcessor::findParameter (const String& parameterID, bool hostOnly)
{
    for (auto* parameter : getParameters())
        if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (parameter))
            if (custom->getParameterID() == parameterID)
                return custom;

    if (! hostOnly)
        for (auto* custom : presetParameters)
            if (custom != nullptr && custom->getParameterID() == parameterID)
                return custom;

    return nullptr;
}

void SuperAudioProcessor::loadDefaultPreset()
{
    const auto reset = [] (CustomAudioParameterGeneral& parameter)
    {
        const auto value = parameter.initialNormalisedValue;
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    };

    for (auto* parameter : getParameters())
        if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (parameter))
            reset (*custom);

    for (auto* custom : presetParameters)
        if (custom != nullptr)
            reset (*custom);

    setCurrentPresetFile ({});
    sendChangeMessage();
    updateHostDisplay();
    presetModified = false;
}

void SuperAudioProcessor::PresetTimer::timerCallback()
{
    stopTimer();
    processor.presetModified = false;
}

//==============================================================================
// Preset files, preset XML, settings XML and the host state.

bool SuperAudioProcessor::loadPreset (const File&) { return false; }
bool SuperAudioProcessor::savePreset (const File&) { return false; }
bool SuperAudioProcessor::loadSettings (const File&) { return false; }
bool SuperAudioProcessor::saveSettings (const File&) { return false; }
bool SuperAudioProcessor::applyPresetXml (const XmlElement*, bool) { return false; }
XmlElement SuperAudioProcessor::createPresetXml() { return XmlElement (String (JucePlugin_Name).removeCharacters (" ")); }
bool SuperAudioProcessor::applySettingsXml (const XmlElement*, bool, bool) { return false; }
XmlElement SuperAudioProcessor::createSettingsXml (bool, bool) { return XmlElement ("SETTINGS"); }
void SuperAudioProcessor::getStateInformation (MemoryBlock&) {}
void SuperAudioProcessor::setStateInformation (const void*, int) {}

} // namespace juce::tesk
