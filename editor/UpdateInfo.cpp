#include "editor/UpdateInfo.h"

namespace juce::tesk
{

UpdateInfo UpdateInfo::parse (const String& documentText)
{
    UpdateInfo info;

    if (const auto root = parseXML (documentText))
    {
        const auto version = root->getStringAttribute ("VERSION");

        if (version.isNotEmpty())
            info.version = version;

        info.installerAddress = root->getStringAttribute ("WINURL");
        info.installerSha256 = root->getStringAttribute ("WINSHA256").trim();
    }

    return info;
}

bool UpdateInfo::isUpdateAvailable() const
{
    return version != currentVersion && version != unknownVersion;
}

String proposedInstallerName (const String& address)
{
    static constexpr const char* fallback = "Drift Owl installer";

    // The path's last segment: the query and the fragment are not part of a file name.
    auto path = address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    auto name = URL::removeEscapeChars (path.fromLastOccurrenceOf ("/", false, false));

    String cleaned;

    for (auto c : name)
        cleaned << (c < 32 || c == 127 || String ("<>:\"/\\|?*").containsChar (c) ? juce_wchar ('_') : c);

    // Windows drops trailing dots and spaces, and a leading dot hides the file elsewhere.
    cleaned = cleaned.trim().trimCharactersAtEnd (". ").trimCharactersAtStart (".");

    if (cleaned.isEmpty())
        return fallback;

    return cleaned.substring (0, 200);
}

} // namespace juce::tesk
