// The update information document, the decision whether to offer an update, the addresses that
// may be fetched and the file name proposed for the installer.
#include "editor/SecureFetch.h"
#include "editor/UpdateInfo.h"

#include <gtest/gtest.h>

namespace update_info_tests
{

using juce::String;
using juce::tesk::UpdateInfo;

// A document that publishes exactly the build's project version must not offer an update. This
// ties the version the overlay compares against to the same macro that the plugin reports to
// hosts.
TEST (UpdateInfo, TheVersionComparedWithIsTheProjectsVersionThatHostsSee)
{
    EXPECT_STREQ (UpdateInfo::currentVersion, DRIFT_OWL_PROJECT_VERSION);
    EXPECT_STREQ (JucePlugin_VersionString, DRIFT_OWL_PROJECT_VERSION);
    EXPECT_FALSE (UpdateInfo::parse (String ("<UPDATE VERSION=\"") + DRIFT_OWL_PROJECT_VERSION + "\"/>").isUpdateAvailable());
}

TEST (UpdateInfo, PublishedVersionDecidesWhetherAnUpdateIsOffered)
{
    // Each case gives the version that parsing should yield and whether an offer follows. The root
    // element's name is not checked. A missing, empty or unparsable VERSION leaves the version at
    // "-1", and "-1" never counts as an update.
    const struct { const char* document; const char* version; bool offered; } cases[] = {
        { "<UPDATE VERSION=\"1.0.1\"/>", "1.0.1", true },    // an older one too: plain text inequality
        { "<ANYTHING VERSION=\"2.0\"/>", "2.0", true },
        { "<UPDATE VERSION=\"-1\"/>", "-1", false },
        { "<UPDATE VERSION=\"\"/>", "-1", false },
        { "<UPDATE WINURL=\"https://a/b.exe\"/>", "-1", false },
        { "not xml at all", "-1", false },
        { "", "-1", false },
    };

    for (const auto& c : cases)
    {
        const auto info = UpdateInfo::parse (c.document);
        EXPECT_EQ (info.version, c.version) << c.document;
        EXPECT_EQ (info.isUpdateAvailable(), c.offered) << c.document;
    }
}

TEST (UpdateInfo, InstallerAddressAndOptionalDigestAreRead)
{
    // The digest attribute is read with its surrounding spaces trimmed, so " AB12 " becomes
    // "AB12", and its letter case is kept. Without the attribute the digest stays empty.
    const auto info = UpdateInfo::parse ("<U VERSION=\"1.0.3\" WINURL=\"https://example.org/x/Setup.exe\" WINSHA256=\" AB12 \"/>");
    EXPECT_EQ (info.installerAddress, "https://example.org/x/Setup.exe");
    EXPECT_EQ (info.installerSha256, "AB12");
    EXPECT_TRUE (UpdateInfo::parse ("<U VERSION=\"1.0.3\"/>").installerSha256.isEmpty());
}

TEST (UpdateInfo, OnlyHttpsOrLoopbackHttpWithTheTestSwitchMayBeFetched)
{
    const struct { const char* address; bool withSwitch, allowed; } cases[] = {
        { "https://example.org/update.xml", false, true },
        { "HTTPS://example.org/update.xml", false, true },
        { "https://", false, false },
        { "http://example.org/update.xml", false, false },
        { "http://example.org/update.xml", true, false },
        { "http://127.0.0.1:8080/update.xml", false, false },
        { "http://127.0.0.1:8080/update.xml", true, true },
        { "http://127.0.0.1/update.xml", true, true },
        { "http://127.0.0.1", true, true },
        { "http://127.0.0.1.example.org/x", true, false },
        { "http://127.0.0.1@example.org/x", true, false },
        { "http://127.0.0.1:/x", true, false },
        { "ftp://example.org/x", true, false },
        { "file:///etc/passwd", true, false },
        { "", true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::tesk::isFetchableAddress (c.address, c.withSwitch), c.allowed) << c.address << " switch " << c.withSwitch;
}

TEST (UpdateInfo, ProposedFileNameIsACleanLastSegment)
{
    // The name is the last path segment, with the query and fragment dropped and percent escapes
    // decoded. Decoded slashes and characters such as ':' '<' '>' '|' '*' '"' or a tab become "_".
    // Leading dots and trailing dots and spaces are removed. A result that is empty, "." or ".."
    // falls back to a fixed installer name. Example: "..%2F..%2Fevil.exe" decodes to
    // "../../evil.exe", the slashes become ".._.._evil.exe", and stripping the leading dots leaves
    // "_.._evil.exe".
    const struct { const char* address; const char* name; } cases[] = {
        { "https://example.org/files/Setup-1.0.3.exe", "Setup-1.0.3.exe" },
        { "https://example.org/files/Setup%20New.exe?token=1#top", "Setup New.exe" },
        { "NoSlashAtAll.exe", "NoSlashAtAll.exe" },
        { "https://example.org/a/..%2F..%2Fevil.exe", "_.._evil.exe" },
        { "https://example.org/a/%2E%2E", "Drift Owl installer" },
        { "https://example.org/a/.", "Drift Owl installer" },
        { "https://example.org/a/", "Drift Owl installer" },
        { "https://example.org/a/con%3A%3C%3E%7C%2A%22.exe", "con______.exe" },
        { "https://example.org/a/tab%09name.exe", "tab_name.exe" },
        { "https://example.org/a/.hidden.exe", "hidden.exe" },
        { "https://example.org/a/name.exe.  ", "name.exe" },
        { "", "Drift Owl installer" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (juce::tesk::proposedInstallerName (c.address), c.name) << c.address;
}

} // namespace update_info_tests
