// Opening files, folders and web addresses: the command that runs is xdg-open with the target
// as one word, and the program is started directly, so a target that a shell would split or
// run arrives whole.
#include "editor/SystemOpener.h"

#include <gtest/gtest.h>

namespace system_opener_tests
{

using SystemOpener::Target;

#if JUCE_LINUX || JUCE_BSD
TEST (SystemOpener, LinuxRunsXdgOpenWithTheTargetAsOneArgument)
{
    struct Case { Target target; const char* text; juce::StringArray expected; };
    const Case cases[] = {
        { Target::revealFile, "/data/Drift Owl/Manual/Drift-Owl-User-Manual.pdf", { "xdg-open", "/data/Drift Owl/Manual" } },
        { Target::revealFile, "/data/Drift Owl/Presets/Factory", { "xdg-open", "/data/Drift Owl/Presets" } },
        { Target::revealFile, "/tmp/a'; rm -rf ~; '/x.pdf", { "xdg-open", "/tmp/a'; rm -rf ~; '" } },
        { Target::openFile, "/home/u/Downloads/$(reboot).exe", { "xdg-open", "/home/u/Downloads/$(reboot).exe" } },
        { Target::openFile, "/home/u/Downloads", { "xdg-open", "/home/u/Downloads" } },
        { Target::webAddress, "https://example.org/?q=$(id)&b=`x`", { "xdg-open", "https://example.org/?q=$(id)&b=`x`" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SystemOpener::linuxCommandFor (c.target, c.text), c.expected) << c.text;
}

TEST (SystemOpener, StartsTheProgramWithoutAShellAndReapsIt)
{
    const auto folder = juce::File::createTempFile ("opener");
    ASSERT_TRUE (folder.createDirectory());
    // A shell would run the command substitution and split the name at the semicolon.
    const auto name = folder.getChildFile ("a b; touch injected $(touch substituted)");

    EXPECT_TRUE (SystemOpener::startDetached ({ "touch", name.getFullPathName() }));

    for (int i = 0; i < 200 && ! name.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (name.existsAsFile());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (SystemOpener::startDetached ({ "drift-owl-no-such-program" }));
    EXPECT_FALSE (SystemOpener::startDetached ({}));
    folder.deleteRecursively();
}
#endif

TEST (SystemOpener, ARequestGoesToTheReplacedLauncherAndAnEmptyAddressNowhere)
{
    std::vector<std::pair<Target, juce::String>> seen;

    {
        SystemOpener::ScopedLauncher launcher ([&] (Target t, const juce::String& s) { seen.emplace_back (t, s); });
        SystemOpener::reveal (juce::File ("/x/y z"));
        SystemOpener::openWebAddress ({});
        SystemOpener::openWebAddress ("https://example.org");
    }

    const std::vector<std::pair<Target, juce::String>> expected { { Target::revealFile, "/x/y z" },
                                                                  { Target::webAddress, "https://example.org" } };
    EXPECT_EQ (seen, expected);
}

} // namespace system_opener_tests
