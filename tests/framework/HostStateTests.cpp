// The host state chunk: its exact bytes, a full round trip, and what corrupt or hostile
// chunks do to the processor and the disk.
#include "PresetTestSupport.h"

namespace host_state_tests
{

using juce::File;
using juce::MemoryBlock;
using juce::String;

namespace
{
    // The known state's parameter attributes in host order, as text.
    const std::vector<std::pair<const char*, const char*>> knownStateAttributes {
        { "HEAD_1_ACTIVE", "1.0" }, { "HEAD_2_ACTIVE", "1.0" }, { "HEAD_3_ACTIVE", "1.0" },
        { "INPUT", "0.25" }, { "OUTPUT", "0.5" }, { "SUSTAIN", "0.1000000014901161" }, { "MIX", "0.75" },
        { "POWER", "1.0" }, { "HQ", "1.0" }, { "ERASE_TAPE", "0.0" },
        { "HEAD_1_DELAY_TIME", "0.08091992884874344" }, { "HEAD_2_DELAY_TIME", "0.1831345856189728" },
        { "HEAD_3_DELAY_TIME", "0.2853492200374603" },
        { "HEAD_1_TIME_SYNC", "3" }, { "HEAD_2_TIME_SYNC", "11" }, { "HEAD_3_TIME_SYNC", "8" },
        { "HEAD_1_TIME_IS_SYNCED", "1.0" }, { "HEAD_2_TIME_IS_SYNCED", "1.0" }, { "HEAD_3_TIME_IS_SYNCED", "1.0" },
        { "HEAD_1_PAN", "0.5" }, { "HEAD_2_PAN", "0.5" }, { "HEAD_3_PAN", "0.0" },
        { "HEAD_1_VOL", "0.5" }, { "HEAD_2_VOL", "0.5" }, { "HEAD_3_VOL", "0.5" },
        { "HEAD_1_HPF", "0.0" }, { "HEAD_2_HPF", "0.0" }, { "HEAD_3_HPF", "0.0" },
        { "HEAD_1_LPF", "0.5" }, { "HEAD_2_LPF", "1.0" }, { "HEAD_3_LPF", "1.0" },
        { "HUM", "0.2708333432674408" }, { "HUM_AUTOMUTE", "1.0" }, { "HUM_HZ", "1" },
        { "VARISPEED_AMOUNT", "0.5" }, { "VARISPEED_SMOOTH", "0.5" }, { "VARISPEED_MOD_DEPTH", "0.0" },
        { "VARISPEED_MOD_FREQUENCY", "0.1919191926717758" }, { "VARISPEED_WAVEFORM", "0" },
        { "TAPE_AGE", "0.5" }, { "HISS", "0.375" }, { "HISS_AUTOMUTE", "1.0" }, { "HISS_STEREO", "1.0" },
        { "WOW", "0.5" }, { "FLUTTER", "0.5" }, { "SIGNAL_LOSS", "0.5" }, { "LOOP_SNAP_DEPTH", "0.1000000014901161" },
        { "MID_VOL", "0.5" }, { "SIDE_VOL", "0.5" },
        { "OUTPUT_MONO", "0.0" }, { "OUTPUT_STEREO", "1.0" }, { "OUTPUT_FAKE_STEREO", "0.0" },
        { "TONE_BASS", "0.5" }, { "TONE_TREBLE", "0.5" }, { "HPF", "0.0" }, { "LPF", "1.0" },
        { "DUCKING_AMOUNT", "0.0" }, { "DUCKING_SMOOTH", "0.5" }, { "DUCKING_DESTINATION", "0.0" },
        { "RESERVED_0", "0.0" }, { "RESERVED_1", "0.0" }, { "RESERVED_2", "0.0" }, { "RESERVED_3", "0.0" },
        { "RESERVED_4", "0.0" },
    };

    // getStateInformation fills the block with the chunk a host would store for the processor.
    MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // copyXmlToBinary frames edited XML exactly as a real chunk, so only its content differs.
    MemoryBlock chunkOf (const juce::XmlElement& xml)
    {
        MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    /** A chunk of any text, built as JUCE builds one. */
    MemoryBlock textChunk (const String& text)
    {
        // The layout is four magic bytes, a four-byte little-endian length of the UTF-8 text, the
        // text, and a zero byte. The text "<a/>" gives 4 + 4 + 4 + 1 = 13 bytes. This lets tests
        // send text that XmlElement would never write.
        MemoryBlock block;
        block.append ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8());
        block.append (&length, 4);
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // Appending one byte of "" adds the terminating zero, which the length does not count.
        block.append ("", 1);
        return block;
    }

    void restore (juce::AudioProcessor& processor, const MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void writeLength (MemoryBlock& block, juce::uint32 length)
    {
        // The chunk is little-endian on every platform.
        const auto bytes = juce::ByteOrder::swapIfBigEndian (length);
        // The length sits at offset 4, right after the magic. Overwriting it leaves the text
        // intact, so only the header disagrees with the data.
        block.copyFrom (&bytes, 4, 4);
    }
}

class HostState : public PresetFolderTest {};

TEST_F (HostState, ChunkIsMagicLengthOneLineXmlAndATerminatingZero)
{
    DriftowlAudioProcessor processor;
    setKnownState (processor);
    // Saving makes this file the current preset. Setting presetModified then makes the chunk carry
    // PRESETSTAR.
    ASSERT_TRUE (processor.savePreset (presetsFolder().getChildFile ("Factory/Night Drive.hbp")));
    processor.presetModified = true;

    // The header and the root share one line, and the attributes follow in host parameter order.
    String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <DriftOwl";

    for (const auto& [name, value] : knownStateAttributes)
        text << " " << name << "=\"" << value << "\"";

    // FILEPRESET is the path relative to the presets folder and uses a backslash as the separator.
    text << " FILEPRESET=\"Factory\\Night Drive.hbp\" PRESETUSER=\"1\" PRESETSTAR=\"1.0\"/>";

    MemoryBlock expected;
    expected.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8());
    expected.append (&length, 4);
    expected.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    expected.append ("", 1);

    const auto actual = stateOf (processor);
    EXPECT_EQ (actual.getSize(), expected.getSize());
    // On a mismatch, the message prints the text after the 8-byte header.
    EXPECT_TRUE (actual == expected) << String::fromUTF8 ((const char*) actual.getData() + 8, (int) actual.getSize() - 8);
}

TEST_F (HostState, RestoresEveryParameterExactlyWithTheCurrentPresetAndItsMark)
{
    DriftowlAudioProcessor source;
    // Seeded random values make the round trip reproducible.
    setRandomState (source, 20261213);
    const auto preset = presetsFolder().getChildFile ("Factory/Long Tail.hbp");
    ASSERT_TRUE (source.savePreset (preset));
    source.presetModified = true;

    DriftowlAudioProcessor restored;
    restore (restored, stateOf (source));

    EXPECT_EQ (valuesOf (restored), valuesOf (source));
    EXPECT_EQ (restored.getCurrentPresetFile(), preset);
    EXPECT_TRUE (restored.presetModified);
    EXPECT_EQ (restored.getProgramName (0), "Long Tail");
    // A second save of the restored processor must match the source byte for byte.
    EXPECT_TRUE (stateOf (restored) == stateOf (source));
}

TEST_F (HostState, StateWithoutCurrentPresetHoldsOnlyParametersAndClearsTheCurrentPresetOnRestore)
{
    DriftowlAudioProcessor source;
    // A fresh processor has no current preset, so the decoded XML holds exactly one attribute per
    // host parameter.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (stateOf (source).getData(), (int) stateOf (source).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), source.getParameters().size());

    // A processor whose current preset is a real file of the folder forgets it, so that a
    // later Save cannot write the restored project's values over that preset.
    DriftowlAudioProcessor target;
    const auto preset = presetsFolder().getChildFile ("Mine.hbp");
    ASSERT_TRUE (target.savePreset (preset));
    target.presetModified = true;

    restore (target, stateOf (source));
    // The current preset becomes an empty File, the mark is cleared and the program name falls
    // back to "Default".
    EXPECT_EQ (target.getCurrentPresetFile(), File());
    EXPECT_FALSE (target.presetModified);
    EXPECT_EQ (target.getProgramName (0), "Default");
}

TEST_F (HostState, RestoringSetsTheParametersThatPresetLoadsKeep)
{
    DriftowlAudioProcessor source;
    setKnownState (source);
    const auto preset = presetsFolder().getChildFile ("Wide.hbp");
    ASSERT_TRUE (source.savePreset (preset));

    DriftowlAudioProcessor target;
    // These values are set before the load: loadPreset keeps MIX and HQ but takes INPUT from the
    // file. A host restore must then overwrite MIX and HQ as well.
    target.mix->setValue (0.2f);
    target.hq->setValue (0.0f);

    ASSERT_TRUE (target.loadPreset (preset));
    EXPECT_EQ (target.mix->getValue(), 0.2f);
    EXPECT_EQ (target.hq->getValue(), 0.0f);
    EXPECT_EQ (target.input->getValue(), 0.25f);

    restore (target, stateOf (source));
    EXPECT_EQ (target.mix->getValue(), 0.75f);
    EXPECT_EQ (target.hq->getValue(), 1.0f);
}

TEST_F (HostState, CorruptOrHostileChunksChangeOnlyWhatTheyMayAndNothingOnDisk)
{
    // unchanged means values, current preset and mark all stay as they were. applied means the
    // source's values are taken, with listed fallbacks, and the current preset is cleared.
    enum class Outcome { unchanged, applied };

    struct Case
    {
        const char* what;
        std::function<MemoryBlock (const juce::XmlElement& validState, const MemoryBlock& validChunk)> make;
        Outcome outcome;
        std::vector<const char*> parametersAtDefault {}; // applied cases: values that fall back
        std::vector<std::pair<const char*, float>> parametersReadAs {}; // applied cases: values read from text
    };

    // Rewrites one attribute of the valid XML and frames it again, so the chunk is well formed and
    // only the value is unusual.
    const auto withAttribute = [] (const char* name, String value)
    {
        return [name, value] (const juce::XmlElement& state, const MemoryBlock&)
        {
            auto copy = state;
            copy.setAttribute (name, value);
            return chunkOf (copy);
        };
    };
    // Edits the raw bytes of a copy of the valid chunk.
    const auto bytes = [] (std::function<void (MemoryBlock&)> change)
    {
        return [change] (const juce::XmlElement&, const MemoryBlock& chunk)
        {
            auto copy = chunk;
            change (copy);
            return copy;
        };
    };

    // root comes from the fixture, outside the presets folder. The file exists so that path cases
    // are refused for leaving the folder, not because the file is absent.
    const auto outside = root.getChildFile ("outside.hbp");
    ASSERT_TRUE (outside.replaceWithText ("<DriftOwl/>"));
    // A file inside the folder that is not a preset.
    ASSERT_TRUE (presetsFolder().getChildFile ("Factory/notes.txt").replaceWithText ("not a preset"));

    // A length of 0xfffffff0 exceeds any signed int and refuses the whole chunk, while 0x7fffffff
    // is cut to the data and applied. Non-numeric text reads as 0, a leading number is read as
    // that number, and NaN, infinities and overflow fall back to the default.
    const std::vector<Case> cases {
        { "empty", bytes ([] (MemoryBlock& b) { b.reset(); }), Outcome::unchanged },
        { "only the header", bytes ([] (MemoryBlock& b) { b.setSize (8); }), Outcome::unchanged },
        { "cut inside the text", bytes ([] (MemoryBlock& b) { b.setSize (b.getSize() / 2); }), Outcome::unchanged },
        { "cut just after an attribute", bytes ([] (MemoryBlock& b)
          {
              const std::string text (static_cast<const char*> (b.getData()), b.getSize());
              // Finds the closing quote of the attribute before HUM, so the cut leaves complete
              // attributes but no closing of the root.
              const auto quote = text.find ("\" HUM=");
              ASSERT_NE (quote, std::string::npos);
              b.setSize (quote + 1);
          }), Outcome::unchanged },
        { "wrong magic", bytes ([] (MemoryBlock& b) { b[3] = '?'; }), Outcome::unchanged },
        { "zero length", bytes ([] (MemoryBlock& b) { writeLength (b, 0); }), Outcome::unchanged },
        { "length beyond any signed size", bytes ([] (MemoryBlock& b) { writeLength (b, 0xfffffff0u); }), Outcome::unchanged },
        { "length beyond the data is cut to the data", bytes ([] (MemoryBlock& b) { writeLength (b, 0x7fffffffu); }), Outcome::applied },
        { "not XML", bytes ([] (MemoryBlock& b) { b.fillWith ('x'); b.copyFrom ("VC2!", 0, 4); }), Outcome::unchanged },
        { "another root", [] (const juce::XmlElement& state, const MemoryBlock&)
          {
              auto copy = state;
              // A root with another name is refused.
              copy.setTagName ("TapeMachine");
              return chunkOf (copy);
          }, Outcome::unchanged },
        { "root in other letter case", [] (const juce::XmlElement& state, const MemoryBlock&)
          {
              auto copy = state;
              // The root name is matched regardless of letter case.
              copy.setTagName ("driftowl");
              return chunkOf (copy);
          }, Outcome::applied },
        { "non-numeric value", withAttribute ("INPUT", "loud"), Outcome::applied, {}, { { "INPUT", 0.0f } } },
        { "number followed by text", withAttribute ("SUSTAIN", "0.25 percent"), Outcome::applied, {}, { { "SUSTAIN", 0.25f } } },
        { "not a number", withAttribute ("OUTPUT", "nan"), Outcome::applied, { "OUTPUT" } },
        { "infinite", withAttribute ("WOW", "-inf"), Outcome::applied, { "WOW" } },
        { "overflowing to infinity", withAttribute ("HEAD_1_DELAY_TIME", "1e999"), Outcome::applied, { "HEAD_1_DELAY_TIME" } },
        { "non-numeric choice", withAttribute ("HEAD_2_TIME_SYNC", "seven"), Outcome::applied, {}, { { "HEAD_2_TIME_SYNC", 0.0f } } },
        { "infinite choice", withAttribute ("HEAD_3_TIME_SYNC", "inf"), Outcome::applied, { "HEAD_3_TIME_SYNC" } },
        { "30,000 nested elements", [] (const juce::XmlElement& state, const MemoryBlock&)
          {
              // Written as text: JUCE's writer and destructor recurse as deeply as its parser.
              const auto element = state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
              // dropLastCharacters (2) removes the "/>" of the self-closing root, and ">" reopens
              // it, so the nesting sits inside a properly closed root.
              return textChunk (element.dropLastCharacters (2) + ">" + String::repeatedString ("<a>", 30000)
                                + String::repeatedString ("</a>", 30000) + "</DriftOwl>");
          }, Outcome::unchanged },
        { "a child element", [] (const juce::XmlElement& state, const MemoryBlock&)
          {
              auto copy = state;
              // Any child element refuses the whole chunk.
              copy.createNewChildElement ("Extra");
              return chunkOf (copy);
          }, Outcome::unchanged },
        { "a document type declaration", [] (const juce::XmlElement& state, const MemoryBlock&)
          {
              // A type declaration with an internal entity is refused even though the element
              // after it is valid.
              return textChunk ("<!DOCTYPE DriftOwl [<!ENTITY v \"0.5\">]>" + state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
          }, Outcome::unchanged },
        { "text above the size limit", [] (const juce::XmlElement& state, const MemoryBlock&)
          {
              const auto text = state.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
              // Padding with maxDocumentBytes spaces puts the text over the limit by the length of
              // the element itself.
              return textChunk (text + String::repeatedString (" ", (int) juce::tesk::SuperAudioProcessor::maxDocumentBytes));
          }, Outcome::unchanged },
        { "preset path leaving the folder", withAttribute ("FILEPRESET", "..\\..\\outside.hbp"), Outcome::applied },
        { "preset path leaving the folder with forward slashes", withAttribute ("FILEPRESET", "Factory/../../../outside.hbp"), Outcome::applied },
        { "absolute preset path", withAttribute ("FILEPRESET", outside.getFullPathName()), Outcome::applied },
        { "missing preset file", withAttribute ("FILEPRESET", "Factory\\Gone.hbp"), Outcome::applied },
        { "file of the folder that is no preset", withAttribute ("FILEPRESET", "Factory\\notes.txt"), Outcome::applied },
        { "preset path naming a folder", withAttribute ("FILEPRESET", "Factory"), Outcome::applied },
    };

    // The source names no valid preset; the hostile cases add one with the modified mark set.
    DriftowlAudioProcessor source;
    // The source is seeded differently from the targets, so an applied chunk is distinguishable
    // from an unchanged target.
    setRandomState (source, 1);
    auto validState = source.createPresetXml();
    // PRESETUSER and PRESETSTAR are added to the source XML, so applied cases show that the mark
    // is not taken from the chunk.
    validState.setAttribute ("PRESETUSER", 1);
    validState.setAttribute ("PRESETSTAR", 1.0);
    const auto validChunk = chunkOf (validState);
    // A fresh processor shows what the default of each fallback parameter is.
    DriftowlAudioProcessor defaults;

    const auto current = presetsFolder().getChildFile ("Factory/Current.hbp");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        DriftowlAudioProcessor target;
        // Each target saves Current.hbp and sets its mark, so unchanged cases can check that both
        // survive.
        setRandomState (target, 2);
        ASSERT_TRUE (target.savePreset (current));
        target.presetModified = true;
        const auto before = valuesOf (target);
        // A snapshot of the disk before the restore; no case may write, move or delete a file.
        const auto disk = diskSnapshot();

        restore (target, c.make (validState, validChunk));

        if (c.outcome == Outcome::unchanged)
        {
            EXPECT_EQ (valuesOf (target), before);
            EXPECT_EQ (target.getCurrentPresetFile(), current);
            EXPECT_TRUE (target.presetModified);
        }
        else
        {
            // Expected values start from the source and replace only the parameters the case
            // lists.
            auto expected = valuesOf (source);

            for (const auto* id : c.parametersAtDefault)
            {
                auto* parameter = target.findParameter (id, true);
                ASSERT_NE (parameter, nullptr);
                expected[(size_t) parameter->getParameterIndex()] = parameter->getDefaultNormalisedValue();
                // The fallback must equal a fresh processor's value, not some other default.
                EXPECT_EQ (defaults.findParameter (id, true)->getValue(), parameter->getDefaultNormalisedValue());
            }

            for (const auto& [id, value] : c.parametersReadAs)
            {
                auto* parameter = target.findParameter (id, true);
                ASSERT_NE (parameter, nullptr);
                expected[(size_t) parameter->getParameterIndex()] = value;
                // Only a source value that differs shows the value was really read from the text.
                EXPECT_NE (source.findParameter (id, true)->getValue(), value) << id;
            }

            EXPECT_EQ (valuesOf (target), expected);
            EXPECT_EQ (target.getCurrentPresetFile(), File());
            EXPECT_FALSE (target.presetModified);
            // Saving to the empty File fails, so nothing is written after an applied chunk.
            EXPECT_FALSE (target.savePreset (target.getCurrentPresetFile()));
        }

        EXPECT_EQ (diskSnapshot(), disk);
    }
}

} // namespace host_state_tests
