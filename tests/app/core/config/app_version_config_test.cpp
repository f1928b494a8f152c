/*
 * Checks the version record: which keys must be present, how strictly numbers are read, and when
 * the Windows entries are demanded. The tests start from one complete JSON object and change or
 * erase single keys in it. Two kinds of error are kept apart: a bad value stops the reading with a
 * ConfigException, while asking a loaded record for an absent Windows value gives a StateError.
 */
#include "app/core/config/app_version_config.h"

#include <gtest/gtest.h>

using app::AppVersionConfig;
using common::ConfigException;
using common::config_json::Json;

namespace {

// Builds a new object per call, so a test may edit its copy. The macOS entries and the lock file
// folder are left out, which is why the text form below shows them as null.
Json file()
{
    return Json::parse(R"({"majorVersion": 3, "minorVersion": 1, "buildNumber": 250, "displayBuildNumber": 0,
                           "locale": "de_CH", "appName": "Corvane", "windowsAppName": "CorvaneWin",
                           "windowsMinorVersion": 4})");
}

std::string readOutcome(const Json& object)
{
    try {
        (void)AppVersionConfig::fromJson(object);
        return "ok";
    } catch (const ConfigException& error) {
        return error.key() + ": " + error.reason();
    }
}

} // namespace

TEST(AppVersionConfigTest, NumbersMustBeIntegers)
{
    struct Case
    {
        const char* key;
        const char* value;
        const char* outcome;
    };
    // The values are JSON texts, so "250" keeps its quotes and arrives as a string. 3.0 is refused
    // although it is a whole number, because the spelling decides. A null is accepted for the
    // optional windowsMinorVersion but not for the required displayBuildNumber.
    const std::vector<Case> cases{
        {"majorVersion", "3.0", "majorVersion: expected an integer, got a number with a fraction or an exponent"},
        {"buildNumber", R"("250")", "buildNumber: expected an integer, got a string"},
        {"displayBuildNumber", "null", "displayBuildNumber: required key is null (expected an integer)"},
        {"windowsMinorVersion", "4.5", "windowsMinorVersion: expected an integer, got a number with a fraction or an exponent"},
        {"windowsMinorVersion", "null", "ok"},
        {"macOsMinorVersion", "-1", "ok"},
    };
    for (const Case& c : cases) {
        Json object = file();
        object[c.key] = Json::parse(c.value);
        EXPECT_EQ(readOutcome(object), c.outcome) << c.key << " = " << c.value;
    }
}

TEST(AppVersionConfigTest, WindowsNamesMayBeAbsentUntilTheyAreNeeded)
{
    const AppVersionConfig complete = AppVersionConfig::fromJson(file());
    EXPECT_EQ(complete.requireWindowsAppName(), "CorvaneWin");
    EXPECT_EQ(complete.versionText(), "3.4.250"); // major, Windows minor, build

    Json object = file();
    object.erase("windowsAppName");
    object.erase("windowsMinorVersion");
    const AppVersionConfig partial = AppVersionConfig::fromJson(object); // loads
    EXPECT_THROW((void)partial.requireWindowsAppName(), common::StateError);
    EXPECT_THROW((void)partial.requireWindowsMinorVersion(), common::StateError);
    // The middle number is the Windows minor version, and there is no fallback to minorVersion,
    // which is still 1 in this object.
    EXPECT_THROW((void)partial.versionText(), common::StateError);
}

TEST(AppVersionConfigTest, RoundTripAndTextForm)
{
    const AppVersionConfig config = AppVersionConfig::fromJson(file());
    EXPECT_EQ(AppVersionConfig::fromJson(Json(config.toJson())), config);
    EXPECT_EQ(config.toString(),
              "AppVersionConfig(majorVersion: 3, minorVersion: 1, buildNumber: 250, displayBuildNumber: 0, "
              "locale: de_CH, appName: Corvane, macAppName: null, windowsAppName: CorvaneWin, "
              "macOsMinorVersion: null, windowsMinorVersion: 4, windowsLockFileFolderName: null)");
}
