#include "framework/SuperAudioProcessor.h"

#include "framework/ProductDataFolder.h"
#include "framework/CustomAudioParameterChoice.h"

#include <cmath>
#include <cstring>
#include <optional>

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

namespace
{
    // Attributes the host state adds to the preset element.
    const Identifier filePresetAttribute { "FILEPRESET" };
    const Identifier presetUserAttribute { "PRESETUSER" };
    const Identifier presetStarAttribute { "PRESETSTAR" };

    constexpr int presetFileBufferSize = 16384;
    constexpr int presetTimerIntervalMs = 250;

    constexpr auto maxDocumentBytes = SuperAudioProcessor::maxDocumentBytes;

    /** The attribute read as a number the way JUCE's double reader reads it: the number its
        text starts with, 0 for text that starts with none. Nothing when the attribute is
        missing or the number is not finite ("nan", "inf", "1e999"). */
    std::optional<double> readFiniteNumber (const XmlElement& xml, const Identifier& name)
    {
        if (! xml.hasAttribute (name.toString()))
            return {};

        const auto value = xml.getDoubleAttribute (name);

        if (! std::isfinite (value))
            return {};

        return value;
    }

    /** The integer the text starts with, read as JUCE's integer reader reads it (spaces, an
        optional minus and the decimal digits; 0 without any), except that a number too long
        for an int is limited instead of wrapping round. */
    int readLeadingInteger (const String& text)
    {
        constexpr int64 limit = 1000000000;
        auto p = text.getCharPointer().findEndOfWhitespace();
        const auto negative = *p == '-';

        if (negative)
            ++p;

        int64 magnitude = 0;

        for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
            magnitude = jmin (limit, magnitude * 10 + (int64) (c - '0'));

        return (int) (negative ? -magnitude : magnitude);
    }

    /** Moves p past the next occurrence of the terminator; false when there is none. */
    bool skipPast (String::CharPointerType& p, const char* terminator)
    {
        p = CharacterFunctions::find (p, CharPointer_ASCII (terminator));

        if (p.isEmpty())
            return false;

        p += (int) std::strlen (terminator);
        return true;
    }

    /** True when the text holds at most one element and no document type declaration or
        character data section. JUCE's parser reads nested elements (and the entities of a
        document type declaration) recursively, so a text of thousands of nested elements
        would overflow the stack; the documents read here never have child elements, so any
        text with a second element is refused before it is parsed. Declarations and comments
        are skipped, and so are quoted attribute values, which may hold a '<' of their own. */
    bool holdsAtMostOneElement (const String& text)
    {
        auto p = text.getCharPointer();
        auto elements = 0;

        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '<')
                continue;

            if (CharacterFunctions::compareUpTo (p, CharPointer_ASCII ("!--"), 3) == 0)
            {
                if (! skipPast (p, "-->"))
                    return false;

                continue;
            }

            if (*p == '!')
                return false;

            if (*p == '?')
            {
                if (! skipPast (p, "?>"))
                    return false;

                continue;
            }

            if (*p != '/' && ++elements > 1)
                return false;

            // The rest of the tag, up to its closing '>' outside quotes.
            for (juce_wchar c = p.getAndAdvance(); c != '>'; c = p.getAndAdvance())
            {
                if (c == 0)
                    return true;

                if (c == '"' || c == '\'')
                    for (auto quoted = p.getAndAdvance(); quoted != c; quoted = p.getAndAdvance())
                        if (quoted == 0)
                            return true;
            }
        }

        return true;
    }

    /** Parses a document of one element. Text with more than one element, or above the size
        limit, is refused unparsed (see holdsAtMostOneElement()). JUCE's parser also accepts a
        text that ends between two attributes as a complete element, so a cut-off preset or
        state would be applied with the rest of its parameters at their defaults; a text that
        does not end with the element's closing '>' is refused too. */
    std::unique_ptr<XmlElement> parseCompleteXml (const String& text)
    {
        if ((int64) text.getNumBytesAsUTF8() > maxDocumentBytes
            || ! text.trimEnd().endsWithChar ('>')
            || ! holdsAtMostOneElement (text))
            return {};

        return parseXML (text);
    }

    /** The text of a preset or settings file; nothing for a file above the size limit, which
        is not read at all. */
    std::optional<String> readDocumentFile (const File& file)
    {
        FileInputStream in (file);

        if (! in.openedOk() || in.getTotalLength() > maxDocumentBytes)
            return {};

        MemoryBlock block;
        in.readIntoMemoryBlock (block, (ssize_t) maxDocumentBytes + 1);

        if ((int64) block.getSize() > maxDocumentBytes)
            return {};

        return block.toString();
    }

    std::unique_ptr<XmlElement> parseDocumentFile (const File& file)
    {
        const auto text = readDocumentFile (file);
        return text.has_value() ? parseCompleteXml (*text) : nullptr;
    }

    /** The XML of a host state chunk: the magic 0x21324356 ("VC2!"), the text's length as a
        little-endian 32-bit value, the text and a zero. The length must be positive when
        read as a signed value; a length beyond the data is cut to the data. */
    std::unique_ptr<XmlElement> readStateChunk (const void* data, int sizeInBytes)
    {
        constexpr uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto length = (int32) ByteOrder::littleEndianInt (addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        const auto numBytes = jmin (sizeInBytes - 8, (int) length);

        if (numBytes > maxDocumentBytes)
            return {};

        return parseCompleteXml (String::fromUTF8 (static_cast<const char*> (data) + 8, numBytes));
    }

    void notifyValue (CustomAudioParameterGeneral& parameter, float value)
    {
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }
}

String SuperAudioProcessor::getPresetTag() const
{
    return getName().removeCharacters (" <>");
}

void SuperAudioProcessor::applyParameterAttribute (CustomAudioParameterGeneral& parameter, const XmlElement& xml)
{
    const Identifier name { parameter.getParameterID() };
    const auto number = readFiniteNumber (xml, name);

    if (auto* choice = dynamic_cast<CustomAudioParameterChoice*> (&parameter))
    {
        auto value = choice->getDefaultNormalisedValue();
        const auto numChoices = choice->choices.size();

        if (number.has_value())
        {
            // The stored choice index, read as an integer: a fraction is cut off, and text
            // that is no number reads as 0, the first choice.
            const auto index = readLeadingInteger (xml.getStringAttribute (name));
            value = numChoices > 1 ? jlimit (0.0f, 1.0f, (float) index / (float) (numChoices - 1)) : 0.0f;
        }

        notifyValue (parameter, value);
        return;
    }

    // Each kind limits the value to its own range in setValue().
    notifyValue (parameter, number.has_value() ? (float) *number : parameter.getDefaultNormalisedValue());
}

void SuperAudioProcessor::writeParameterAttribute (const CustomAudioParameterGeneral& parameter, XmlElement& xml)
{
    const Identifier name { parameter.getParameterID() };

    if (auto* choice = dynamic_cast<const CustomAudioParameterChoice*> (&parameter))
        xml.setAttribute (name, choice->getIndex());
    else
        xml.setAttribute (name, (double) parameter.getValue());
}

XmlElement SuperAudioProcessor::createPresetXml()
{
    XmlElement xml (getPresetTag());

    for (auto* parameter : getParameters())
        if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (parameter))
            writeParameterAttribute (*custom, xml);

    for (auto* list : { &presetParameters, &sharedParameters })
        for (auto* custom : *list)
            if (custom != nullptr)
                writeParameterAttribute (*custom, xml);

    return xml;
}

bool SuperAudioProcessor::applyPresetXml (const XmlElement* xml, bool skipExcluded)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getPresetTag()))
        return false;

    for (auto* parameter : getParameters())
        if (auto* custom = dynamic_cast<CustomAudioParameterGeneral*> (parameter))
            if (! (skipExcluded && custom->excludedFromPresets))
                applyParameterAttribute (*custom, *xml);

    for (auto* custom : presetParameters)
        if (custom != nullptr && ! (skipExcluded && custom->excludedFromPresets))
            applyParameterAttribute (*custom, *xml);

    for (auto* custom : sharedParameters)
        if (custom != nullptr)
            applyParameterAttribute (*custom, *xml);

    return true;
}

bool SuperAudioProcessor::isPresetFileInPresetsFolder (const File& file)
{
    return file.existsAsFile()
        && file.hasFileExtension (getPresetFileExtension())
        && (file.isAChildOf (getPresetsFolder (true)) || file.isAChildOf (getPresetsFolder (false)));
}

File SuperAudioProcessor::getCheckedCurrentPresetFile()
{
    const auto file = getCurrentPresetFile();
    return isPresetFileInPresetsFolder (file) ? file : File();
}

bool SuperAudioProcessor::moveCurrentPresetFileToTrash()
{
    const auto file = getCheckedCurrentPresetFile();
    return file != File() && file.moveToTrash();
}

bool SuperAudioProcessor::replaceFileWithText (const File& target, const String& text)
{
    // The temporary file lies beside the target, so the final rename replaces the old file
    // in one step; when anything fails before it, the temporary file is deleted and the old
    // file is left as it was.
    TemporaryFile temporary (target, TemporaryFile::useHiddenFile);

    {
        FileOutputStream out (temporary.getFile(), presetFileBufferSize);

        if (! out.openedOk() || ! out.writeText (text, false, false, nullptr))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a file size limit) is not reported by the stream's flush,
    // so the file's size is checked as well.
    if (temporary.getFile().getSize() != (int64) text.getNumBytesAsUTF8())
        return false;

    return temporary.getFile().replaceFileIn (target);
}

bool SuperAudioProcessor::savePreset (const File& presetFile)
{
    if (presetFile.isDirectory() || ! presetFile.hasFileExtension (getPresetFileExtension()))
        return false;

    const auto inPresetsFolder = presetFile.isAChildOf (getPresetsFolder (false))
                              || presetFile.isAChildOf (getPresetsFolder (true));

    // The current preset file (the Save action's target) is only ever overwritten inside the
    // presets folder, wherever it came from.
    if (presetFile == getCurrentPresetFile() && ! inPresetsFolder)
        return false;

    const auto newCurrent = inPresetsFolder ? presetFile : File();

    if (! replaceFileWithText (presetFile, createPresetXml().toString()))
        return false;

    setCurrentPresetFile (newCurrent);
    presetModified = false;
    updateHostDisplay();
    return true;
}

bool SuperAudioProcessor::loadPreset (const File& presetFile)
{
    if (! presetFile.existsAsFile())
        return false;

    const auto xml = parseDocumentFile (presetFile);

    if (! applyPresetXml (xml.get(), true))
        return false;

    setCurrentPresetFile (presetFile);
    sendChangeMessage();
    updateHostDisplay();
    presetTimer.startTimer (presetTimerIntervalMs);
    presetModified = false;
    return true;
}

void SuperAudioProcessor::getStateInformation (MemoryBlock& destData)
{
    auto xml = createPresetXml();
    const auto file = getCurrentPresetFile();

    if (file.existsAsFile())
    {
        for (const auto userFolder : { true, false })
        {
            const auto folder = getPresetsFolder (userFolder);

            if (file.isAChildOf (folder))
            {
                // Stored with backslashes, whatever the platform, so states travel between systems.
                xml.setAttribute (filePresetAttribute, file.getRelativePathFrom (folder).replaceCharacter ('/', '\\'));
                xml.setAttribute (presetUserAttribute, userFolder ? 1 : 0);
                break;
            }
        }

        xml.setAttribute (presetStarAttribute, presetModified ? 1.0 : 0.0);
    }

    copyXmlToBinary (xml, destData);
}

void SuperAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateChunk (data, sizeInBytes);

    if (! applyPresetXml (xml.get(), false))
        return;

    // The stored location is only trusted when it names an existing preset file inside the
    // presets folder; otherwise the state has no current preset, so a later Save cannot
    // overwrite a file the state happened to name.
    File file;
    const auto relative = xml->getStringAttribute (filePresetAttribute);

    if (relative.isNotEmpty())
    {
        const auto separator = File::getSeparatorChar();
        const auto user = readFiniteNumber (*xml, presetUserAttribute).value_or (0.0) == 1.0;
        const auto candidate = getPresetsFolder (user).getChildFile (relative.replaceCharacter ('\\', separator)
                                                                             .replaceCharacter ('/', separator));
        if (isPresetFileInPresetsFolder (candidate))
            file = candidate;
    }

    setCurrentPresetFile (file);
    presetModified = file != File() && readFiniteNumber (*xml, presetStarAttribute).value_or (0.0) == 1.0;
    sendChangeMessage();
    updateHostDisplay();
}

XmlElement SuperAudioProcessor::createSettingsXml (bool settingsList, bool sharedList)
{
    XmlElement xml (getPresetTag() + "_SETTINGS");

    if (settingsList)
        for (auto* custom : settingsParameters)
            if (custom != nullptr)
                writeParameterAttribute (*custom, xml);

    if (sharedList)
        for (auto* custom : sharedParameters)
            if (custom != nullptr)
                writeParameterAttribute (*custom, xml);

    return xml;
}

bool SuperAudioProcessor::applySettingsXml (const XmlElement* xml, bool settingsList, bool sharedList)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (getPresetTag() + "_SETTINGS"))
        return false;

    if (settingsList)
        for (auto* custom : settingsParameters)
            if (custom != nullptr)
                applyParameterAttribute (*custom, *xml);

    if (sharedList)
        for (auto* custom : sharedParameters)
            if (custom != nullptr)
                applyParameterAttribute (*custom, *xml);

    return true;
}

bool SuperAudioProcessor::saveSettings (const File& settingsFile)
{
    return replaceFileWithText (settingsFile, createSettingsXml (true, false).toString());
}

bool SuperAudioProcessor::loadSettings (const File& settingsFile)
{
    if (! settingsFile.existsAsFile())
        return false;

    const auto xml = parseDocumentFile (settingsFile);

    if (! applySettingsXml (xml.get(), true, false))
        return false;

    sendChangeMessage();
    updateHostDisplay();
    return true;
}

} // namespace juce::tesk
