/*
 * Gives out the optional Windows values, turning an absent one into an error that names its key.
 */
#include "app/core/config/app_version_config.h"

namespace app {

// The reference points into this record and must not outlive it.
const std::string& AppVersionConfig::requireWindowsAppName() const
{
    if (!windowsAppName)
        throw common::StateError("\"windowsAppName\" is missing from zelmor_config.json");
    return *windowsAppName;
}

std::int64_t AppVersionConfig::requireWindowsMinorVersion() const
{
    if (!windowsMinorVersion)
        throw common::StateError("\"windowsMinorVersion\" is missing from zelmor_config.json");
    return *windowsMinorVersion;
}

// Major 3, Windows minor 12 and build 7 give "3.12.7"; minorVersion plays no part.
std::string AppVersionConfig::versionText() const
{
    return std::to_string(majorVersion) + "." + std::to_string(requireWindowsMinorVersion()) + "."
        + std::to_string(buildNumber);
}

} // namespace app
