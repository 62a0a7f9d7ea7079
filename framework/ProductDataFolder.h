#pragma once

#include <juce_core/juce_core.h>

namespace juce::tesk
{

/** The user's roaming application-data folder: on Windows the shell's CSIDL_APPDATA folder, on
    Linux $XDG_CONFIG_HOME when it names an absolute path and ~/.config otherwise, elsewhere
    JUCE's portable equivalent. An empty File when the system cannot tell. */
File getUserApplicationDataFolder();

/** The product's data folder, "Hollenby/Drift Owl" inside the user's application-data
    folder; it holds the presets, the preferences and the manual. Not created here. */
File getProductDataFolder();

/** Points getProductDataFolder() at another folder (an empty File restores the real one).
    For tests, which must not touch the user's own presets; the product never calls it. */
void setProductDataFolderOverride (const File& folder);

} // namespace juce::tesk
