// Preset files: their exact text, saving and loading them, and saves and loads that fail.
#include "PresetTestSupport.h"

#include <set>
#include <filesystem>
#include <optional>

namespace preset_file_tests
{

using juce::File;
using juce::String;

namespace
{
    // Compared byte for byte with a saved file, so attribute order, line wrapping, number
    // formatting and the CRLF endings all have to match exactly.
    const char* const knownStatePresetText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<DriftOwl HEAD_1_ACTIVE=\"1.0\" HEAD_2_ACTIVE=\"1.0\" HEAD_3_ACTIVE=\"1.0\" INPUT=\"0.25\"\r\n"
        "          OUTPUT=\"0.5\" SUSTAIN=\"0.1000000014901161\" MIX=\"0.75\" POWER=\"1.0\"\r\n"
        "          HQ=\"1.0\" ERASE_TAPE=\"0.0\" HEAD_1_DELAY_TIME=\"0.08091992884874344\"\r\n"
        "          HEAD_2_DELAY_TIME=\"0.1831345856189728\" HEAD_3_DELAY_TIME=\"0.2853492200374603\"\r\n"
        "          HEAD_1_TIME_SYNC=\"3\" HEAD_2_TIME_SYNC=\"11\" HEAD_3_TIME_SYNC=\"8\"\r\n"
        "          HEAD_1_TIME_IS_SYNCED=\"1.0\" HEAD_2_TIME_IS_SYNCED=\"1.0\" HEAD_3_TIME_IS_SYNCED=\"1.0\"\r\n"
        "          HEAD_1_PAN=\"0.5\" HEAD_2_PAN=\"0.5\" HEAD_3_PAN=\"0.0\" HEAD_1_VOL=\"0.5\"\r\n"
        "          HEAD_2_VOL=\"0.5\" HEAD_3_VOL=\"0.5\" HEAD_1_HPF=\"0.0\" HEAD_2_HPF=\"0.0\"\r\n"
        "          HEAD_3_HPF=\"0.0\" HEAD_1_LPF=\"0.5\" HEAD_2_LPF=\"1.0\" HEAD_3_LPF=\"1.0\"\r\n"
        "          HUM=\"0.2708333432674408\" HUM_AUTOMUTE=\"1.0\" HUM_HZ=\"1\" VARISPEED_AMOUNT=\"0.5\"\r\n"
        "          VARISPEED_SMOOTH=\"0.5\" VARISPEED_MOD_DEPTH=\"0.0\" VARISPEED_MOD_FREQUENCY=\"0.1919191926717758\"\r\n"
        "          VARISPEED_WAVEFORM=\"0\" TAPE_AGE=\"0.5\" HISS=\"0.375\" HISS_AUTOMUTE=\"1.0\"\r\n"
        "          HISS_STEREO=\"1.0\" WOW=\"0.5\" FLUTTER=\"0.5\" SIGNAL_LOSS=\"0.5\" LOOP_SNAP_DEPTH=\"0.1000000014901161\"\r\n"
        "          MID_VOL=\"0.5\" SIDE_VOL=\"0.5\" OUTPUT_MONO=\"0.0\" OUTPUT_STEREO=\"1.0\"\r\n"
        "          OUTPUT_FAKE_STEREO=\"0.0\" TONE_BASS=\"0.5\" TONE_TREBLE=\"0.5\" HPF=\"0.0\"\r\n"
        "          LPF=\"1.0\" DUCKING_AMOUNT=\"0.0\" DUCKING_SMOOTH=\"0.5\" DUCKING_DESTINATION=\"0.0\"\r\n"
        "          RESERVED_0=\"0.0\" RESERVED_1=\"0.0\" RESERVED_2=\"0.0\" RESERVED_3=\"0.0\"\r\n"
        "          RESERVED_4=\"0.0\"/>\r\n";

    // Reads the raw bytes without text decoding, so line endings and encoding survive the
    // comparison. A file that cannot be read gives an empty string.
    String fileBytes (const File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return String (static_cast<const char*> (block.getData()), block.getSize());
    }

}

class PresetFiles : public PresetFolderTest {};

TEST_F (PresetFiles, FileIsTheDeclarationAnEmptyLineAndTheWrappedElementWithCrLf)
{
    DriftowlAudioProcessor processor;
    setKnownState (processor);
    const auto file = presetsFolder().getChildFile ("Known.hbp");

    ASSERT_TRUE (processor.savePreset (file));
    EXPECT_EQ (fileBytes (file), String (knownStatePresetText));
}

// Presets must not carry mix or hq. The target gets a mix of 0.125 and the opposite hq setting so
// any overwrite would show, and presetModified is set so the test can check that loading clears
// it.
TEST_F (PresetFiles, SavedPresetLoadsIntoAFreshProcessorExceptMixAndHq)
{
    DriftowlAudioProcessor source;
    setRandomState (source, 77);
    // A file in a subfolder of the presets folder still becomes the current preset.
    const auto file = presetsFolder().getChildFile ("Factory/Random.hbp");
    ASSERT_TRUE (source.savePreset (file));
    EXPECT_EQ (source.getCurrentPresetFile(), file);

    DriftowlAudioProcessor target;
    target.mix->setValue (0.125f);
    target.hq->setValue (source.hq->getValue() > 0.5f ? 0.0f : 1.0f);
    auto expected = valuesOf (source);
    expected[(size_t) target.mix->getParameterIndex()] = target.mix->getValue();
    expected[(size_t) target.hq->getParameterIndex()] = target.hq->getValue();
    target.presetModified = true;

    ASSERT_TRUE (target.loadPreset (file));
    EXPECT_EQ (valuesOf (target), expected);
    EXPECT_EQ (target.getCurrentPresetFile(), file);
    // The program name is the file name without its extension.
    EXPECT_EQ (target.getProgramName (0), "Random");
    EXPECT_FALSE (target.presetModified);
    // The editor hides the modified mark while this timer runs after a load.
    EXPECT_TRUE (target.presetTimer.isTimerRunning());
}

TEST_F (PresetFiles, AttributesAreReadAsStoredOrFallBackToTheDefault)
{
    // Text is read as JUCE's number readers read it: the number it starts with, or 0 when it
    // starts with none; a choice reads an integer. Only a number that is not finite is refused.
    struct Attribute { const char* id; const char* text; float expected; };
    // An expected value of -1 means the parameter keeps its default; the loop below replaces the
    // table value with the default for those rows.
    const std::vector<Attribute> table {
        { "INPUT", " 0.25 ", 0.25f },              // spaces around a number are harmless
        { "SUSTAIN", "2.5", 1.0f },                // limited by the parameter
        { "WOW", "-1", 0.0f },
        { "HUM_HZ", "7", 1.0f },                   // beyond the last choice: the last
        { "VARISPEED_WAVEFORM", "-3", 0.0f },      // below the first choice: the first
        { "HEAD_1_TIME_SYNC", "seven", 0.0f },     // no number: the first choice
        { "HEAD_2_TIME_SYNC", "99999999999999999999", 1.0f }, // too long for an int: still the last
        { "HEAD_3_TIME_SYNC", "0.9", 0.0f },       // an index's fraction is cut off
        { "MID_VOL", "loud", 0.0f },               // no number: 0
        { "HEAD_1_VOL", "", 0.0f },
        { "TONE_TREBLE", "0.75 dB", 0.75f },       // the number the text starts with
        { "TONE_BASS", "0x1p-2", 0.0f },
        { "FLUTTER", "nan", -1.0f },               // -1: not finite, the parameter's default
        { "SIGNAL_LOSS", "-inf", -1.0f },
        { "TAPE_AGE", "1e999", -1.0f },
        { "POWER", "0.0", 0.0f },
        { "HEAD_2_LPF", "0.5", 0.5f },
    };

    // The root in other letter case is accepted; parameters without an attribute take their
    // default, not their current value.
    juce::XmlElement xml ("driftowl");

    // Every value is written as text, so each row tests how the loader parses that text.
    for (const auto& a : table)
        xml.setAttribute (a.id, a.text);

    const auto file = presetsFolder().getChildFile ("Hand Made.hbp");
    ASSERT_TRUE (file.replaceWithText (xml.toString()));

    DriftowlAudioProcessor target;
    // Random values make the current state differ from the defaults, so a parameter missing from
    // the file must visibly fall back to its default.
    setRandomState (target, 5);
    const auto mixBefore = target.mix->getValue();
    const auto hqBefore = target.hq->getValue();
    ASSERT_TRUE (target.loadPreset (file));

    DriftowlAudioProcessor defaults;

    for (auto* parameter : target.getParameters())
    {
        // Every parameter must be a CustomAudioParameterGeneral; the assertion stops the test on
        // the first one that is not.
        auto* custom = dynamic_cast<juce::tesk::CustomAudioParameterGeneral*> (parameter);
        ASSERT_NE (custom, nullptr);
        SCOPED_TRACE (custom->getParameterID());
        // The expected value starts as the default of a fresh processor; mix and hq keep their
        // values from before the load, and table rows with a value of 0 or more override both.
        auto expected = defaults.getParameters()[parameter->getParameterIndex()]->getValue();

        if (custom == target.mix)
            expected = mixBefore;
        else if (custom == target.hq)
            expected = hqBefore;

        for (const auto& a : table)
            if (custom->getParameterID() == a.id && a.expected >= 0.0f)
                expected = a.expected;

        // Exact float equality: parsing must give the same float the table holds.
        EXPECT_EQ (parameter->getValue(), expected);
    }
}

TEST_F (PresetFiles, SaveAcceptsTheExtensionInCapitalsAndKeepsTheNameAsTyped)
{
    DriftowlAudioProcessor processor;
    // The file name keeps its capital extension, and the current preset reports it as typed.
    const auto file = presetsFolder().getChildFile ("Loud.HBP");

    ASSERT_TRUE (processor.savePreset (file));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetFile().getFileName(), "Loud.HBP");
}

TEST_F (PresetFiles, SavingOutsideThePresetsFolderWritesTheFileButLeavesNoCurrentPreset)
{
    DriftowlAudioProcessor processor;
    ASSERT_TRUE (processor.savePreset (presetsFolder().getChildFile ("Inside.hbp")));
    const auto outside = root.getChildFile ("Elsewhere.hbp");

    // Saving outside the presets folder writes the file but clears the current preset.
    ASSERT_TRUE (processor.savePreset (outside));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetFile(), File());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The saved state then carries none of the preset attributes named below.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto* name : { "FILEPRESET", "PRESETUSER", "PRESETSTAR" })
        EXPECT_FALSE (xml->hasAttribute (name)) << name;
}

TEST_F (PresetFiles, FailedSaveLeavesTheOldFileAndTheCurrentPresetAsTheyWere)
{
    struct Case
    {
        const char* what;
        // Each case builds its own failing target on disk before the save, and returns it.
        std::function<File()> prepareTarget; // returns the file to save to
        bool limitFileSize = false;
    };

    const auto folder = presetsFolder();
    const std::vector<Case> cases {
        { "the write runs out of space over an existing preset", [&]
          {
              // The old file holds content unlike a full save, so a partial overwrite would show
              // in the disk snapshot.
              const auto old = folder.getChildFile ("Factory/Old.hbp");
              old.replaceWithText ("<DriftOwl INPUT=\"0.75\"/>");
              return old;
          }, true },
        { "a parent of the target is a file", [&]
          {
              folder.getChildFile ("plain").replaceWithText ("a file, not a folder");
              return folder.getChildFile ("plain/Nested.hbp");
          } },
        { "the target is a folder", [&]
          {
              folder.getChildFile ("Folder.hbp").createDirectory();
              return folder.getChildFile ("Folder.hbp");
          } },
        { "the target has another extension", [&]
          {
              folder.getChildFile ("notes.txt").replaceWithText ("notes");
              return folder.getChildFile ("notes.txt");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
       #if ! (JUCE_LINUX || JUCE_MAC)
        if (c.limitFileSize)
            continue;
       #endif

        DriftowlAudioProcessor processor;
        const auto current = folder.getChildFile ("Factory/Current.hbp");
        // A current preset is saved first, so the test can check that a failed save leaves it in
        // place.
        ASSERT_TRUE (processor.savePreset (current));
        setRandomState (processor, 3);
        processor.presetModified = true;

        const auto target = c.prepareTarget();
        // The disk is snapshotted after the target is prepared, so only changes made by the save
        // itself count.
        const auto disk = diskSnapshot();
        bool saved = true;

        {
           #if JUCE_LINUX || JUCE_MAC
            // The limit lives only inside this block, so it is lifted before the snapshot and
            // before the next case. Its 64 bytes are far smaller than a full preset such as
            // knownStatePresetText.
            std::unique_ptr<ScopedFileSizeLimit> limit;
            if (c.limitFileSize)
                limit = std::make_unique<ScopedFileSizeLimit> (64);
           #endif
            saved = processor.savePreset (target);
        }

        EXPECT_FALSE (saved);
        EXPECT_EQ (diskSnapshot(), disk);
        EXPECT_EQ (processor.getCurrentPresetFile(), current);
        EXPECT_TRUE (processor.presetModified);
    }
}

TEST_F (PresetFiles, CurrentPresetFileOutsideThePresetsFolderIsNeverOverwrittenOrDeleted)
{
    const auto outside = root.getChildFile ("Someone Else's.hbp");
    DriftowlAudioProcessor writer;
    ASSERT_TRUE (writer.savePreset (outside));
    const auto before = fileBytes (outside);

    DriftowlAudioProcessor processor;
    // A file outside the presets folder can still be loaded.
    ASSERT_TRUE (processor.loadPreset (outside));
    setRandomState (processor, 9);

    // Once loaded, the checked current file is empty, and the following save and trash attempts
    // are refused, so that file is never written or removed.
    EXPECT_EQ (processor.getCheckedCurrentPresetFile(), File());
    EXPECT_FALSE (processor.savePreset (processor.getCurrentPresetFile()));
    EXPECT_FALSE (processor.moveCurrentPresetFileToTrash());
    EXPECT_EQ (fileBytes (outside), before);
}

TEST_F (PresetFiles, UnreadableOrHostilePresetFilesAreRefusedAndChangeNothing)
{
    const String valid = "<DriftOwl INPUT=\"0.75\"/>";
    // Builds a root element holding depth levels of nested empty <a> elements.
    const auto nested = [] (int depth)
    {
        String text = "<DriftOwl INPUT=\"0.75\">";
        text << String::repeatedString ("<a>", depth) << String::repeatedString ("</a>", depth) << "</DriftOwl>";
        return text;
    };

    struct Case
    {
        const char* what;
        std::optional<String> text;   // nothing: no file at all
        juce::int64 extendTo = 0;     // extends the file with zeros (sparse) to this size
    };

    // Used to build one file a byte over this limit; the padding is ASCII spaces, so length equals
    // byte count.
    const auto limit = juce::tesk::SuperAudioProcessor::maxDocumentBytes;
    const std::vector<Case> cases {
        { "missing", std::nullopt },
        { "empty", String() },
        { "not XML", String ("INPUT=0.5") },
        { "another root", String ("<TapeMachine INPUT=\"0.5\"/>") },
        { "cut off after an attribute", String ("<DriftOwl INPUT=\"0.5\" ") },
        { "cut off inside an attribute", String ("<DriftOwl INPUT=\"0.") },
        { "30,000 nested elements", nested (30000) },
        { "one child element", String ("<DriftOwl INPUT=\"0.75\"><Extra/></DriftOwl>") },
        { "a second root element", valid + "\r\n" + valid },
        { "a document type declaration", String ("<!DOCTYPE DriftOwl [<!ENTITY v \"0.75\">]><DriftOwl INPUT=\"&v;\"/>") },
        { "character data", String ("<DriftOwl INPUT=\"0.75\"><![CDATA[x]]></DriftOwl>") },
        { "one byte above the size limit", valid + String::repeatedString (" ", (int) limit + 1 - valid.length()) },
        { "200 MB", valid, 200 << 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = presetsFolder().getChildFile ("Hostile.hbp");
        // Deleting first gives the "missing" case no file and every other case a fresh one.
        file.deleteFile();

        if (c.text.has_value())
        {
            // Written without a Unicode header and with line endings as given, so the file's size
            // and bytes match the text exactly.
            ASSERT_TRUE (file.replaceWithText (*c.text, false, false, nullptr));
        }

        // resize_file extends the file with zero bytes to 200 << 20 bytes, that is 200 MiB.
        if (c.extendTo > 0)
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) c.extendTo);

        DriftowlAudioProcessor processor;
        const auto current = presetsFolder().getChildFile ("Current.hbp");
        ASSERT_TRUE (processor.savePreset (current));
        setRandomState (processor, 4);
        processor.presetModified = true;
        const auto before = valuesOf (processor);
        // Loading writes nothing (the sparse 200 MB file is not read back to show it).
        const auto disk = c.extendTo == 0 ? diskSnapshot() : std::map<String, String>();

        // Each refusal must leave the values, the current preset and the modified flag exactly as
        // they were.
        EXPECT_FALSE (processor.loadPreset (file));
        EXPECT_EQ (valuesOf (processor), before);
        EXPECT_EQ (processor.getCurrentPresetFile(), current);
        EXPECT_TRUE (processor.presetModified);

        if (c.extendTo == 0)
        {
            EXPECT_EQ (diskSnapshot(), disk);
        }
    }

    DriftowlAudioProcessor processor;
    // A folder given as the preset file is refused as well.
    EXPECT_FALSE (processor.loadPreset (presetsFolder()));
}

TEST_F (PresetFiles, TheHostIsToldOfTheValuesAndTheProgramAfterAPresetLoadAndAStateRestore)
{
    // What a host wrapper hears: each parameter's new value, then one notice that the
    // processor changed, by which time the program name is the loaded preset's.
    struct HostListener : juce::AudioProcessorListener
    {
        // A set records which parameters were reported without counting repeat reports.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changedParameters.insert (index); }
        // Captures the program name when the notice arrives, which proves the name is set before
        // the host is told.
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails&) override
        {
            ++notices;
            programNameSeen = p->getProgramName (0);
        }

        std::set<int> changedParameters;
        int notices = 0;
        String programNameSeen;
    };

    DriftowlAudioProcessor source;
    setKnownState (source);
    const auto preset = presetsFolder().getChildFile ("Told.hbp");
    ASSERT_TRUE (source.savePreset (preset));
    juce::MemoryBlock state;
    source.getStateInformation (state);

    DriftowlAudioProcessor target;
    HostListener host;
    target.addListener (&host);

    ASSERT_TRUE (target.loadPreset (preset));
    EXPECT_GE (host.notices, 1) << "after a preset load";
    EXPECT_EQ (host.programNameSeen, "Told");
    EXPECT_TRUE (host.changedParameters.count (target.input->getParameterIndex()) == 1);

    // Loading the default preset gives the restore something to change; the counters are cleared
    // afterwards so only the restore's calls are counted.
    target.loadDefaultPreset();
    host.changedParameters.clear();
    host.notices = 0;
    host.programNameSeen = {};
    target.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_GE (host.notices, 1) << "after a state restore";
    EXPECT_EQ (host.programNameSeen, "Told");
    EXPECT_TRUE (host.changedParameters.count (target.input->getParameterIndex()) == 1);

    target.removeListener (&host);
}

TEST_F (PresetFiles, DocumentsOfOneElementStillLoadWhateverSurroundsIt)
{
    const auto limit = juce::tesk::SuperAudioProcessor::maxDocumentBytes;
    const String valid = "<DriftOwl INPUT=\"0.75\"/>";
    // Each text has exactly one element, wrapped in a declaration, comments, an explicit closing
    // tag, angle brackets inside single or double quoted values, or padding up to the size limit
    // itself.
    const std::vector<std::pair<const char*, String>> cases {
        { "declaration and comments", "<?xml version=\"1.0\"?>\r\n<!-- <a><b> -->\r\n" + valid + "<!-- end -->" },
        { "closing tag", "<DriftOwl INPUT=\"0.75\"></DriftOwl>" },
        { "tags inside quoted values", "<DriftOwl NOTE=\"<a><b/>\" INPUT='0.75' OTHER='\"<c>'/>" },
        { "exactly at the size limit", valid + String::repeatedString (" ", (int) limit - valid.length()) },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        const auto file = presetsFolder().getChildFile ("Single.hbp");
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
        // Confirms the file stays within the limit, so the last case tests the exact boundary that
        // is still accepted.
        ASSERT_EQ (file.getSize() <= limit, true);

        DriftowlAudioProcessor processor;
        EXPECT_TRUE (processor.loadPreset (file));
        EXPECT_EQ (processor.input->getValue(), 0.75f);
    }
}

} // namespace preset_file_tests
