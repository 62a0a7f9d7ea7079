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
