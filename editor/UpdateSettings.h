#pragma once

#include "editor/SecureFetch.h"

#include <juce_core/juce_core.h>

namespace juce::tesk
{

/** Addresses fixed when the product is built (CMake cache variables DRIFT_OWL_UPDATE_INFO_URL
    and DRIFT_OWL_WEBSITE). Both are empty by default: such a build makes no network request. */
struct UpdateSettings
{
    /** The update information document (HTTPS), or empty for no update check. */
    static String updateInfoAddress();

    /** The limits of the update check's request. */
    static FetchLimits updateFetchLimits();

    /** The product's web page, or empty. */
    static String webAddress();

    /** Points the update check at another address with other limits while it lives (tests: a
        server on the loopback address). Message thread. */
    class ScopedUpdateAddress
    {
    public:
        ScopedUpdateAddress (String address, FetchLimits limits);
        ~ScopedUpdateAddress();

    private:
        JUCE_DECLARE_NON_COPYABLE (ScopedUpdateAddress)
    };
};

} // namespace juce::tesk
