// The product data folder lies in the user's roaming application-data folder, which on Windows
// comes from the shell; these tests also run in the Windows build, under Wine.
#include "framework/ProductDataFolder.h"
#include "framework/SuperAudioProcessor.h"
#include "processor/DriftowlAudioProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace product_data_folder_tests
{

using namespace juce;
using juce::tesk::getUserApplicationDataFolder;
using juce::tesk::setProductDataFolderOverride;

// Without a fixture, the process-wide override could still be set, so it is cleared before the
// real path is checked.
TEST (ProductDataFolder, IsHollenbyDriftOwlInsideTheApplicationDataFolder)
{
    setProductDataFolderOverride ({});
    const auto appData = getUserApplicationDataFolder();

    // An empty File here would make every path check below meaningless.
    ASSERT_NE (appData, File());
    EXPECT_EQ (tesk::getProductDataFolder(), appData.getChildFile ("Hollenby").getChildFile ("Drift Owl"));

    DriftowlAudioProcessor processor;
    // The global function, the processor's plugin data folder and its presets folder all follow
    // the same product folder.
    EXPECT_EQ (::getProductDataFolder(), tesk::getProductDataFolder());
    EXPECT_EQ (processor.getPluginDataFolder(), tesk::getProductDataFolder());
    EXPECT_EQ (processor.getPresetsFolder (true), tesk::getProductDataFolder().getChildFile ("Presets"));
}

// Only the paths are compared, so the redirect target need not exist.
TEST (ProductDataFolder, OverrideRedirectsItAndAnEmptyOneRestoresIt)
{
    const auto real = tesk::getProductDataFolder();
    const auto elsewhere = File::getSpecialLocation (File::tempDirectory).getChildFile ("drift-owl-elsewhere");

    // The override replaces the folder outright: Hollenby and Drift Owl are not appended to it.
    setProductDataFolderOverride (elsewhere);
    EXPECT_EQ (tesk::getProductDataFolder(), elsewhere);

    setProductDataFolderOverride ({});
    EXPECT_EQ (tesk::getProductDataFolder(), real);
}

#if JUCE_WINDOWS
TEST (ProductDataFolderOnWindows, IsTheShellsRoamingApplicationDataFolder)
{
    // The shell's CSIDL_APPDATA folder is the one Windows also publishes as %APPDATA%.
    const auto fromEnvironment = SystemStats::getEnvironmentVariable ("APPDATA", {});
    // Without APPDATA there is nothing to compare with, so the test stops here.
    ASSERT_TRUE (fromEnvironment.isNotEmpty());
    EXPECT_EQ (getUserApplicationDataFolder(), File (fromEnvironment));
    EXPECT_TRUE (getUserApplicationDataFolder().isDirectory());

    const auto path = tesk::getProductDataFolder().getFullPathName();
    EXPECT_TRUE (path.endsWith ("\\Hollenby\\Drift Owl")) << path;
    // A forward slash or a "\.\" segment would mean the path was joined without being normalised.
    EXPECT_FALSE (path.contains ("/") || path.contains ("\\.\\")) << path;
}
#endif

#if JUCE_LINUX
 #include <cstdlib>

namespace
{
    /** Sets or unsets an environment variable for the scope and restores it afterwards. */
    struct ScopedEnvironmentVariable
    {
        // The old value is copied into a std::string because the pointer std::getenv returns may
        // not survive the following setenv or unsetenv. A null value unsets the variable.
        ScopedEnvironmentVariable (const char* variableName, const char* value) : name (variableName)
        {
            if (const auto* old = std::getenv (name))
                previous = std::string (old);

            if (value != nullptr)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        // Restores the exact earlier state, unset included.
        ~ScopedEnvironmentVariable()
        {
            if (previous.has_value())
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

        // Not copied: callers pass string literals that outlive the object.
        const char* name;
        std::optional<std::string> previous;
    };
}

// The variable is changed while the test runs and the folder is read again, so these lookups go to
// the environment on each call.
TEST (ProductDataFolderOnLinux, FollowsAnAbsoluteXdgConfigHomeElseTheHomesConfigFolder)
{
    setProductDataFolderOverride ({});
    const auto home = File::getSpecialLocation (File::userHomeDirectory);
    // A name with spaces checks that the path is taken whole.
    const auto elsewhere = File::getSpecialLocation (File::tempDirectory).getChildFile ("drift owl xdg");
    const auto elsewherePath = elsewhere.getFullPathName();

    struct Case { const char* what; const char* value; File expected; };
    // The raw UTF-8 pointer stays valid only while elsewherePath lives, which covers the whole
    // loop.
    const std::vector<Case> cases {
        { "absolute", elsewherePath.toRawUTF8(), elsewhere },
        { "unset", nullptr, home.getChildFile (".config") },
        { "empty", "", home.getChildFile (".config") },
        { "relative, which is to be ignored", "config", home.getChildFile (".config") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case sets the variable inside its own scope, so the next case and later tests start
        // from the previous value.
        const ScopedEnvironmentVariable variable ("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ (getUserApplicationDataFolder(), c.expected);
        EXPECT_EQ (tesk::getProductDataFolder(), c.expected.getChildFile ("Hollenby/Drift Owl"));
    }
}
#endif

} // namespace product_data_folder_tests
