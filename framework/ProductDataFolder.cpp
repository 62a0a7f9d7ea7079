#include "framework/ProductDataFolder.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
#endif

namespace juce::tesk
{

namespace
{
    struct Override
    {
        SpinLock lock;
        File folder;
    };

    Override& getOverride()
    {
        static Override instance;
        return instance;
    }
}

File getUserApplicationDataFolder()
{
   #if JUCE_WINDOWS
    WCHAR path[MAX_PATH + 1] = {};

    if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return File (String (path));

    return {};
   #elif JUCE_LINUX || JUCE_BSD
    // The XDG base directories: $XDG_CONFIG_HOME when it names an absolute path (an empty or
    // relative one is to be ignored), else ~/.config. JUCE's own lookup never reads the
    // environment variable.
    const auto configHome = SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (File::isAbsolutePath (configHome))
        return File (configHome);

    return File::getSpecialLocation (File::userHomeDirectory).getChildFile (".config");
   #else
    return File::getSpecialLocation (File::userApplicationDataDirectory);
   #endif
}

File getProductDataFolder()
{
    {
        auto& current = getOverride();
        const SpinLock::ScopedLockType sl (current.lock);

        if (current.folder != File())
            return current.folder;
    }

    return getUserApplicationDataFolder().getChildFile ("./Hollenby/Drift Owl");
}

void setProductDataFolderOverride (const File& folder)
{
    auto& current = getOverride();
    const SpinLock::ScopedLockType sl (current.lock);
    current.folder = folder;
}

} // namespace juce::tesk
