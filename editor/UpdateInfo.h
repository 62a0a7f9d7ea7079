#pragma once

#include <juce_core/juce_core.h>

namespace juce::tesk
{

/** What the published update information says. Any root element name is accepted; the root's
    VERSION is the newest version, WINURL the installer's address and WINSHA256 (optional) the
    installer's SHA-256 in hexadecimal. */
struct UpdateInfo
{
    /** The version text for "no known version". */
    static constexpr const char* unknownVersion = "-1";
    /** This product's version: the build's project version, which the plug-in also reports
        to hosts. */
    static constexpr const char* currentVersion = JucePlugin_VersionString;

    String version = unknownVersion;
    String installerAddress;
    String installerSha256;

    /** Reads a document; a text that is not XML, or has no VERSION, gives the unknown version. */
    static UpdateInfo parse (const String& documentText);

    /** True when a version other than this one is published. The comparison is plain text, not
        a version order: a published older version is offered as well, so that the maker can
        withdraw a release. */
    bool isUpdateAvailable() const;
};

/** The file name to propose for the installer: the last path segment of its address, decoded,
    with characters that are illegal in file names replaced; never empty, "." or "..". */
String proposedInstallerName (const String& address);

} // namespace juce::tesk
