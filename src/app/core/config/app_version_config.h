#pragma once

#include "common/config_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// "zelmor_config.json" of the first server: version numbers, locale and application
// names that the SDK restart, the PIN-mode logout and the version messages take. The SDK
// also gets the file's whole text at start.
struct AppVersionConfig : common::config_json::FieldRecord<AppVersionConfig>
{
    static constexpr std::string_view kName = "AppVersionConfig";
    static constexpr const char* kFileName = "zelmor_config.json";

    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0; // kept; the Windows readers use windowsMinorVersion
    std::int64_t buildNumber = 0;
    std::int64_t displayBuildNumber = 0; // 0: the version line shows the package version alone
    std::string locale;
    std::string appName;
    std::optional<std::string> macAppName;
    std::optional<std::string> windowsAppName;
    std::optional<std::int64_t> macOsMinorVersion;
    std::optional<std::int64_t> windowsMinorVersion;
    std::optional<std::string> windowsLockFileFolderName;

    // "windowsAppName" and "windowsMinorVersion" may be absent from the file, but the SDK
    // restart, the PIN-mode logout and the version-not-approved message cannot do
    // without them: these throw a StateError naming the missing key.
    [[nodiscard]] const std::string& requireWindowsAppName() const;
    [[nodiscard]] std::int64_t requireWindowsMinorVersion() const;
    // "<majorVersion>.<windowsMinorVersion>.<buildNumber>", as the version messages show it.
    [[nodiscard]] std::string versionText() const;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("majorVersion", &AppVersionConfig::majorVersion);
        visit("minorVersion", &AppVersionConfig::minorVersion);
        visit("buildNumber", &AppVersionConfig::buildNumber);
        visit("displayBuildNumber", &AppVersionConfig::displayBuildNumber);
        visit("locale", &AppVersionConfig::locale);
        visit("appName", &AppVersionConfig::appName);
        visit("macAppName", &AppVersionConfig::macAppName);
        visit("windowsAppName", &AppVersionConfig::windowsAppName);
        visit("macOsMinorVersion", &AppVersionConfig::macOsMinorVersion);
        visit("windowsMinorVersion", &AppVersionConfig::windowsMinorVersion);
        visit("windowsLockFileFolderName", &AppVersionConfig::windowsLockFileFolderName);
    }

    bool operator==(const AppVersionConfig&) const = default;

    static const AppVersionConfig& instance() { return common::config_json::ProcessWide<AppVersionConfig>::get(); }
};

} // namespace app
