#include "app/core/config/app_version_config.h"

namespace app {

using config_json::Json;
using config_json::ObjectReader;
using config_json::OrderedJson;
using config_json::put;
using config_json::TextForm;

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

std::string AppVersionConfig::versionText() const
{
    return std::to_string(majorVersion) + "." + std::to_string(requireWindowsMinorVersion()) + "."
        + std::to_string(buildNumber);
}

AppVersionConfig AppVersionConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    AppVersionConfig record;
    record.majorVersion = read.integer("majorVersion");
    record.minorVersion = read.integer("minorVersion");
    record.buildNumber = read.integer("buildNumber");
    record.displayBuildNumber = read.integer("displayBuildNumber");
    record.locale = read.string("locale");
    record.appName = read.string("appName");
    record.macAppName = read.optionalString("macAppName");
    record.windowsAppName = read.optionalString("windowsAppName");
    record.macOsMinorVersion = read.optionalInteger("macOsMinorVersion");
    record.windowsMinorVersion = read.optionalInteger("windowsMinorVersion");
    record.windowsLockFileFolderName = read.optionalString("windowsLockFileFolderName");
    return record;
}

OrderedJson AppVersionConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "majorVersion", majorVersion);
    put(object, "minorVersion", minorVersion);
    put(object, "buildNumber", buildNumber);
    put(object, "displayBuildNumber", displayBuildNumber);
    put(object, "locale", locale);
    put(object, "appName", appName);
    put(object, "macAppName", macAppName);
    put(object, "windowsAppName", windowsAppName);
    put(object, "macOsMinorVersion", macOsMinorVersion);
    put(object, "windowsMinorVersion", windowsMinorVersion);
    put(object, "windowsLockFileFolderName", windowsLockFileFolderName);
    return object;
}

std::string AppVersionConfig::toString() const
{
    return TextForm(kName)
        .field("majorVersion", majorVersion)
        .field("minorVersion", minorVersion)
        .field("buildNumber", buildNumber)
        .field("displayBuildNumber", displayBuildNumber)
        .field("locale", locale)
        .field("appName", appName)
        .field("macAppName", macAppName)
        .field("windowsAppName", windowsAppName)
        .field("macOsMinorVersion", macOsMinorVersion)
        .field("windowsMinorVersion", windowsMinorVersion)
        .field("windowsLockFileFolderName", windowsLockFileFolderName)
        .str();
}

} // namespace app
