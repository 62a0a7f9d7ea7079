// The factory presets committed with the sources are exactly what the processor writes for
// their settings, so they load as the product's own files and never drift from their source.
#include "PresetTestSupport.h"
#include "tools/factory-presets/FactoryPresets.h"

#include <set>

namespace factory_preset_tests
{

namespace
{
    juce::File factoryFolder()
    {
        return juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory()
                   .getChildFile ("resources/presets/Factory");
    }
}

class FactoryPresets : public PresetFolderTest {};

TEST_F (FactoryPresets, EachFileIsWhatTheProcessorWritesForItsSettings)
{
    for (const auto& preset : getFactoryPresets())
    {
        SCOPED_TRACE (preset.name);
        DriftowlAudioProcessor processor;
        ASSERT_TRUE (applyFactoryPreset (processor, preset));

        const auto file = factoryFolder().getChildFile (juce::String (preset.name) + ".hbp");
        EXPECT_EQ (file.loadFileAsString(), processor.createPresetXml().toString());

        DriftowlAudioProcessor loaded;
        ASSERT_TRUE (loaded.loadPreset (file));
        EXPECT_EQ (valuesOf (loaded), valuesOf (processor));
    }
}

TEST_F (FactoryPresets, FolderHoldsNoFileWithoutItsSettings)
{
    std::set<juce::String> defined, found;

    for (const auto& preset : getFactoryPresets())
        defined.insert (juce::String (preset.name) + ".hbp");

    for (const auto& file : factoryFolder().findChildFiles (juce::File::findFiles, false, "*"))
        found.insert (file.getFileName());

    EXPECT_FALSE (found.empty());
    EXPECT_EQ (found, defined);
}

} // namespace factory_preset_tests
