#pragma once

#include "framework/ProductDataFolder.h"
#include "processor/DriftowlAudioProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
 #include <csignal>
 #include <sys/resource.h>

/** Limits the size of files this process may write, as a full disk would, for the scope.
    Holds for root too, where taking the write permission away from a folder does not. */
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
#endif

/** Gives each test a data folder of its own (so no test touches the user's presets) and a
    few helpers to compare parameter values and folder contents. */
class PresetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto testData = juce::SystemStats::getEnvironmentVariable ("DRIFT_OWL_TEST_DATA", {});
        const auto base = testData.isNotEmpty() ? juce::File (testData)
                                                : juce::File::getSpecialLocation (juce::File::tempDirectory);
        // A random name: tests run in parallel processes, which could otherwise pick the same folder.
        // Parallel test processes may race to create the shared base folder: one of them
        // then fails although the folder exists, so only its existence is checked.
        base.createDirectory();
        ASSERT_TRUE (base.isDirectory());
        root = base.getChildFile ("preset-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_FALSE (root.exists());
        ASSERT_TRUE (root.createDirectory());
        juce::tesk::setProductDataFolderOverride (root.getChildFile ("Data"));
        ASSERT_TRUE (presetsFolder().getChildFile ("Factory").createDirectory());
    }

    void TearDown() override
    {
        juce::tesk::setProductDataFolderOverride ({});
        root.deleteRecursively();
    }

    juce::File presetsFolder() const { return root.getChildFile ("Data/Presets"); }

    static std::vector<float> valuesOf (juce::AudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    /** Every file under the test's folder (hidden ones included, so a temporary file left
        behind shows) with its contents, to show that nothing on disk changed. */
    std::map<juce::String, juce::String> diskSnapshot() const
    {
        std::map<juce::String, juce::String> files;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            files[entry.getFile().getRelativePathFrom (root)] = entry.isDirectory() ? juce::String ("<folder>")
                                                                                    : entry.getFile().loadFileAsString();
        return files;
    }

    juce::File root;
};

/** A state that differs from the defaults in a few parameters of each kind, the two that
    presets do not apply among them. */
inline void setKnownState (DriftowlAudioProcessor& p)
{
    p.input->setValue (0.25f);
    p.mix->setValue (0.75f);
    p.hq->setValue (1.0f);
    p.headTimeSync[1]->setValue (p.headTimeSync[1]->convertTo0to1 (11));
    p.humFrequency->setValue (1.0f);
    p.headLowPass[0]->setValue (0.5f);
    p.headPan[2]->setValue (0.0f);
}

/** Every parameter at a value of its own: a random index for choices, random positions for
    the rest (booleans land on either side). */
inline void setRandomState (DriftowlAudioProcessor& p, juce::int64 seed)
{
    juce::Random random (seed);

    for (auto* parameter : p.getParameters())
    {
        if (auto* choice = dynamic_cast<juce::tesk::CustomAudioParameterChoice*> (parameter))
            choice->setValue (choice->convertTo0to1 (random.nextInt (choice->choices.size())));
        else
            parameter->setValue (random.nextFloat());
    }
}
