#pragma once

#include <juce_core/juce_core.h>

namespace juce::tesk
{

/** Addresses fixed when the product is built (CMake cache variables DRIFT_OWL_UPDATE_INFO_URL
    and DRIFT_OWL_WEB_URL). Both are empty by default: such a build makes no network request. */
struct UpdateSettings
{
    /** The update information document (HTTPS), or empty for no update check. */
    static String updateInfoAddress();

    /** The maker's web page, or empty. */
    static String webAddress();
};

} // namespace juce::tesk
