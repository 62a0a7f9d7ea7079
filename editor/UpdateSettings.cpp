/*
 * Returns the addresses fixed at build time, unless a scoped object has set an override. The
 * override holds the update address and fetch limits in one function-local optional that the
 * getters check first.
 */
#include "editor/UpdateSettings.h"

#include <optional>
#include <utility>

#ifndef DRIFT_OWL_UPDATE_INFO_URL
 #define DRIFT_OWL_UPDATE_INFO_URL ""
#endif

#ifndef DRIFT_OWL_WEBSITE
 #define DRIFT_OWL_WEBSITE ""
#endif

namespace juce::tesk
{
namespace
{
    struct UpdateAddressOverride
    {
        String address;
        FetchLimits limits;
    };

    std::optional<UpdateAddressOverride>& updateAddressOverride()
    {
        static std::optional<UpdateAddressOverride> value;
        return value;
    }
}

String UpdateSettings::updateInfoAddress()
{
    if (const auto& o = updateAddressOverride())
        return o->address;

    // Without an override, this is the macro's text, which is empty unless it was set at build
    // time.
    return DRIFT_OWL_UPDATE_INFO_URL;
}

FetchLimits UpdateSettings::updateFetchLimits()
{
    if (const auto& o = updateAddressOverride())
        return o->limits;

    return {};
}

String UpdateSettings::webAddress() { return DRIFT_OWL_WEBSITE; }

UpdateSettings::ScopedUpdateAddress::ScopedUpdateAddress (String address, FetchLimits limits)
{
    // Replaces any override already present. The destructor clears it entirely, so nested scopes
    // do not restore an outer override.
    updateAddressOverride() = UpdateAddressOverride { std::move (address), limits };
}

UpdateSettings::ScopedUpdateAddress::~ScopedUpdateAddress()
{
    updateAddressOverride().reset();
}

} // namespace juce::tesk
