// The processor base's parameter lists as presets, settings and lookup see them, the default
// preset and the host's program name.
#include "PresetTestSupport.h"

namespace processor_base_tests
{

using juce::File;
using juce::String;

namespace
{
    /** A processor that uses every parameter list of the base, each parameter with a default
        (normalised 0.2) that differs from its initial value (normalised 0.7). */
    class ListsProcessor : public juce::tesk::SuperAudioProcessor
    {
    public:
        using Float = juce::tesk::CustomAudioParameterFloat;

        // Fills every list the base offers: LEVEL and WIDTH go to the host list through
        // addParameter, SHAPE and LOCK go only to the preset list, COLOUR goes to the shared list
        // and SCALE to the settings list. WIDTH, LOCK and COLOUR are marked as excluded from
        // presets, so each kind of list holds both an applied and a skipped parameter.
        ListsProcessor()
        {
            addParameter (level = make ("LEVEL"));
            addParameter (width = make ("WIDTH"));
            width->excludedFromPresets = true;
            presetParameters.add (shape = make ("SHAPE"));
            // A null entry sits in the preset list, and the lookup and preset-writing tests below
            // expect the base to step over it.
            presetParameters.add (nullptr);
            presetParameters.add (lock = make ("LOCK"));
            lock->excludedFromPresets = true;
            // COLOUR is shared and excluded, yet the load test expects it to take the preset's
            // value even when excluded ones are skipped.
            sharedParameters.add (colour = make ("COLOUR"));
            colour->excludedFromPresets = true;
            settingsParameters.add (scale = make ("SCALE"));
        }

        // Empty overrides, only so that the abstract base can be instantiated.
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        void updateParameters() override {}

        // Fixed order of every parameter, so a test can set them all at once.
        std::vector<Float*> all() const { return { level, width, shape, lock, colour, scale }; }

        Float* level = nullptr;
        Float* width = nullptr;
        Float* shape = nullptr;
        Float* lock = nullptr;
        Float* colour = nullptr;
        Float* scale = nullptr;

    private:
        static Float* make (const String& id)
        {
            // On a range of 0 to 10, a default of 2 and an initial value of 7 come out as 0.2 and
            // 0.7 when normalised.
            return new Float (id, id.toLowerCase(), 0.0f, 10.0f, 2.0f, 7.0f, [] {}, {});
        }
    };

    // These must stay in step with the 2 and 7 passed in make.
    constexpr float defaultValue = 0.2f;
    constexpr float initialValue = 0.7f;

    // Keeps the attributes' order, so the tests can check the order in which lists are written.
    std::vector<String> attributeNames (const juce::XmlElement& xml)
    {
        std::vector<String> names;
        for (int i = 0; i < xml.getNumAttributes(); ++i)
            names.push_back (xml.getAttributeName (i));
        return names;
    }
}

class ProcessorBase : public PresetFolderTest {};

// The true flag limits the lookup to the host list. The false flag adds the preset list, excluded
// entries included. Shared and settings parameters are never found.
TEST_F (ProcessorBase, FindsHostParametersThenPresetOnlyOnesByExactIdentifier)
{
    ListsProcessor processor;

    EXPECT_EQ (processor.findParameter ("LEVEL", true), processor.level);
    EXPECT_EQ (processor.findParameter ("LEVEL", false), processor.level);
    EXPECT_EQ (processor.findParameter ("SHAPE", true), nullptr);
    EXPECT_EQ (processor.findParameter ("SHAPE", false), processor.shape);
    EXPECT_EQ (processor.findParameter ("LOCK", false), processor.lock);

    // The lookup matches case exactly, so "level" and "Shape" fail, and so does an empty
    // identifier.
    for (const auto* id : { "COLOUR", "SCALE", "level", "Shape", "" })
        EXPECT_EQ (processor.findParameter (id, false), nullptr) << id;
}

TEST_F (ProcessorBase, DefaultPresetSetsInitialValuesEvenOfExcludedParametersAndForgetsThePreset)
{
    ListsProcessor processor;
    // Saving first gives the processor a current preset file for the default preset to forget.
    ASSERT_TRUE (processor.savePreset (presetsFolder().getChildFile ("Some.pst")));
    for (auto* parameter : processor.all())
        parameter->setValue (0.9f);
    processor.presetModified = true;

    processor.loadDefaultPreset();

    for (auto* parameter : { processor.level, processor.width, processor.shape, processor.lock })
        EXPECT_EQ (parameter->getValue(), initialValue) << parameter->getParameterID();
    // Shared and settings parameters keep what they had: only the host and preset lists are reset.
    EXPECT_EQ (processor.colour->getValue(), 0.9f);
    EXPECT_EQ (processor.scale->getValue(), 0.9f);
    EXPECT_EQ (processor.getCurrentPresetFile(), File());
    EXPECT_FALSE (processor.presetModified);
    EXPECT_EQ (processor.getProgramName (0), "default preset");
}

// Host, preset and shared lists are written in that order. Excluded parameters are still written,
// while the null entry and SCALE are not.
TEST_F (ProcessorBase, PresetHoldsHostPresetAndSharedListsInOrder)
{
    ListsProcessor processor;
    const auto xml = processor.createPresetXml();

    EXPECT_EQ (xml.getTagName(), "DriftOwl");
    EXPECT_EQ (attributeNames (xml), (std::vector<String> { "LEVEL", "WIDTH", "SHAPE", "LOCK", "COLOUR" }));
}

TEST_F (ProcessorBase, PresetLoadSkipsExcludedParametersButNotSharedOnesAndMissingMeansDefault)
{
    ListsProcessor processor;
    for (auto* parameter : processor.all())
        parameter->setValue (0.9f);

    juce::XmlElement xml ("DriftOwl");
    for (const auto* id : { "WIDTH", "SHAPE", "LOCK", "COLOUR", "SCALE" })
        xml.setAttribute (id, 0.5);

    // The true flag skips excluded parameters. WIDTH and LOCK keep 0.9, but the shared COLOUR is
    // still applied.
    ASSERT_TRUE (processor.applyPresetXml (&xml, true));
    EXPECT_EQ (processor.level->getValue(), defaultValue); // no attribute: the default, not the initial value
    EXPECT_EQ (processor.width->getValue(), 0.9f);
    EXPECT_EQ (processor.shape->getValue(), 0.5f);
    EXPECT_EQ (processor.lock->getValue(), 0.9f);
    EXPECT_EQ (processor.colour->getValue(), 0.5f);
    EXPECT_EQ (processor.scale->getValue(), 0.9f);  // settings are not part of presets

    // The false flag applies excluded parameters too.
    ASSERT_TRUE (processor.applyPresetXml (&xml, false));
    EXPECT_EQ (processor.width->getValue(), 0.5f);
    EXPECT_EQ (processor.lock->getValue(), 0.5f);

    EXPECT_FALSE (processor.applyPresetXml (nullptr, false));
}

TEST_F (ProcessorBase, SettingsFileRoundTripsTheSettingsListOnly)
{
    ListsProcessor source;
    source.scale->setValue (0.25f);
    source.colour->setValue (0.75f);

    // The first flag adds the settings list and the second the shared list, as the three attribute
    // lists below show.
    const auto settingsOnly = source.createSettingsXml (true, false);
    EXPECT_EQ (settingsOnly.getTagName(), "DriftOwl_SETTINGS");
    EXPECT_EQ (attributeNames (settingsOnly), (std::vector<String> { "SCALE" }));
    EXPECT_EQ (attributeNames (source.createSettingsXml (true, true)), (std::vector<String> { "SCALE", "COLOUR" }));
    EXPECT_EQ (attributeNames (source.createSettingsXml (false, true)), (std::vector<String> { "COLOUR" }));

    const auto file = root.getChildFile ("settings.xml");
    ASSERT_TRUE (source.saveSettings (file));
    // The file starts with an XML declaration followed by CRLF and a blank line.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DriftOwl_SETTINGS"));

    ListsProcessor target;
    const auto preset = presetsFolder().getChildFile ("Kept.pst");
    // The target has a current preset and a modified flag, to show that loading settings leaves
    // both untouched.
    ASSERT_TRUE (target.savePreset (preset));
    target.presetModified = true;

    ASSERT_TRUE (target.loadSettings (file));
    EXPECT_EQ (target.scale->getValue(), 0.25f);
    // COLOUR stays at its initial value, so the saved file held only the settings list and not the
    // source's 0.75.
    EXPECT_EQ (target.colour->getValue(), initialValue);
    EXPECT_EQ (target.getCurrentPresetFile(), preset);
    EXPECT_TRUE (target.presetModified);

    // A preset is no settings file, and a settings file is no preset.
    EXPECT_FALSE (target.loadSettings (preset));
    // The two kinds differ by tag name, so each loader refuses the other's file.
    EXPECT_FALSE (target.loadPreset (file));
}

TEST_F (ProcessorBase, ProgramNameIsTheCurrentPresetWhileItsFileExists)
{
    DriftowlAudioProcessor processor;
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Under the fixture's override, both arguments give the same presets folder.
    EXPECT_EQ (processor.getPresetsFolder (true), processor.getPresetsFolder (false));
    EXPECT_EQ (processor.getPresetsFolder (true), presetsFolder());

    const auto file = presetsFolder().getChildFile ("Factory/Slow.Tape.hbp");
    ASSERT_TRUE (processor.savePreset (file));
    // The program name is the file name with only its last extension removed: "Slow.Tape.hbp"
    // gives "Slow.Tape".
    EXPECT_EQ (processor.getProgramName (0), "Slow.Tape");

    // Once the file is gone the name falls back to "Default", although the processor saved to that
    // file.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

} // namespace processor_base_tests
