// Writes the factory presets into a folder (resources/presets/Factory when run through the
// factory_presets target), each from a fresh processor through its own preset writer.
#include "tools/factory-presets/FactoryPresets.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& preset : getFactoryPresets())
    {
        DriftowlAudioProcessor processor;
        const auto file = folder.getChildFile (juce::String (preset.name) + processor.getPresetFileExtension());

        if (! applyFactoryPreset (processor, preset) || ! processor.savePreset (file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << file.getFullPathName() << "\n";
    }

    return 0;
}
