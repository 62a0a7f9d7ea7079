#pragma once

#include "framework/CustomAudioParameterGeneral.h"

#include <atomic>

namespace juce::tesk
{

/** Base of the plug-in's audio processor: the data and presets folders, the current preset
    file with its lock, the preset-modified flag, lookup of parameters by identifier, the
    host's one-program interface, and the hooks for preset files, preset XML, settings XML
    and the host state. */
class SuperAudioProcessor : public AudioProcessor,
                            public ChangeBroadcaster
{
public:
    SuperAudioProcessor();
    ~SuperAudioProcessor() override;

    //==============================================================================
    const String getName() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const String getProgramName (int index) override;
    void changeProgramName (int, const String&) override {}
    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Sets every parameter to its initial value, telling the host, and forgets the current preset file. */
    virtual void loadDefaultPreset();
    /** Applies a preset file (all but the parameters excluded from presets) and makes it the
        current preset. False, with nothing changed, for a missing or unreadable file. */
    virtual bool loadPreset (const File& presetFile);
    /** Writes the preset file; it becomes the current preset when it lies in the presets
        folder. False, with the old file and the current preset untouched, when the name is
        not a preset file's, the file is the current preset file but lies outside the presets
        folder, or the write fails. */
    virtual bool savePreset (const File& presetFile);
    virtual String getDefaultPresetName() { return "default preset"; }
    virtual File getPluginDataFolder();
    /** The presets folder; user and factory presets share it (factory ones in its "Factory" sub-folder). */
    virtual File getPresetsFolder (bool userFolder);
    virtual String getPresetFileExtension() { return ".pst"; }
    virtual bool loadSettings (const File& settingsFile);
    virtual bool saveSettings (const File& settingsFile);
    /** Brings the engine in line with the parameters; called by the product's audio path. */
    virtual void updateParameters() = 0;
    virtual bool applyPresetXml (const XmlElement* xml, bool skipExcluded);
    virtual XmlElement createPresetXml();
    virtual bool applySettingsXml (const XmlElement* xml, bool settingsList, bool sharedList);
    virtual XmlElement createSettingsXml (bool settingsList, bool sharedList);

    /** Preset files, settings files and host states longer than this are refused unread: a
        preset is a few kilobytes, and a huge file would stall the thread that loads it. */
    static constexpr int64 maxDocumentBytes = 1 << 20;

    //==============================================================================
    File getCurrentPresetFile() const;
    void setCurrentPresetFile (const File& file);

    /** True when the file is an existing file with the preset extension lying inside the
        presets folder. Only such a file is taken as the current preset from a host state,
        and only such a current preset file is overwritten or deleted. */
    bool isPresetFileInPresetsFolder (const File& file);

    /** The current preset file when it still passes isPresetFileInPresetsFolder(), otherwise
        an empty File. The save and delete actions work on this file only. */
    File getCheckedCurrentPresetFile();

    /** Moves the current preset file to the recycle bin when it still passes
        isPresetFileInPresetsFolder(); it stays the current preset file (now missing). */
    bool moveCurrentPresetFileToTrash();

    /** The parameter with this identifier (exact, case-sensitive): the host's list first,
        then, unless hostOnly, the preset-only list. Null when there is none. */
    CustomAudioParameterGeneral* findParameter (const String& parameterID, bool hostOnly);

    /** Clears presetModified once, 250 ms after a preset file was loaded. */
    struct PresetTimer : public Timer
    {
        explicit PresetTimer (SuperAudioProcessor& p) : processor (p) {}
        void timerCallback() override;
        SuperAudioProcessor& processor;
    };

    PresetTimer presetTimer { *this };
    /** The current preset differs from its file. Written on the message and host threads. */
    std::atomic<bool> presetModified { false };

protected:
    File currentPresetFile;
    CriticalSection presetLock;
    OwnedArray<CustomAudioParameterGeneral> presetParameters;
    OwnedArray<CustomAudioParameterGeneral> sharedParameters;
    OwnedArray<CustomAudioParameterGeneral> settingsParameters;

private:
    /** The preset element's tag: the plug-in name without spaces. */
    String getPresetTag() const;
    /** Sets one parameter from its attribute and tells the parameter's listeners. The text is
        read as JUCE's number readers read it (text that starts with no number reads as 0, so
        a choice takes its first entry); a missing attribute or a number that is not finite
        gives the default value. */
    static void applyParameterAttribute (CustomAudioParameterGeneral& parameter, const XmlElement& xml);
    static void writeParameterAttribute (const CustomAudioParameterGeneral& parameter, XmlElement& xml);
    /** Writes the text into a temporary file beside the target and moves it into place only
        when every byte was written; the target is untouched on failure. */
    static bool replaceFileWithText (const File& target, const String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioProcessor)
};

} // namespace juce::tesk
