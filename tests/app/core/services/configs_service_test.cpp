/*
 * Loads whole configurations from packed asset archives and checks the records or the error that
 * come out. The tests build a map of files, pack it with the test key, open it through a Bundler
 * and a StorageService and pass that to ConfigsService. The name of the first server in the
 * feature file is the folder its own files are read from. While load returns the records, init
 * puts them into process-wide instances, so the test of init depends on the order of its steps.
 */
#include "app/core/services/configs_service.h"

#include "asset_bundler/archive_errors.h"
#include "support/asset_archive_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using common::ConfigException;
using app::ConfigsService;
using app::StorageService;
using testing::HasSubstr;

namespace {

// Archive entries are named by their full path; the closing slash lets file names be appended
// directly.
const char* const kFolder = "assets/wum_sdk_config/";

// A configuration that loads, one file of which a test replaces or removes.
test_support::Files validFiles()
{
    std::string colors = "{";
    // Taking the keys from the table keeps this file complete when a colour is added. At the first
    // key the text is just the opening brace, with a length of 1, so no comma is written before
    // it.
    for (const auto& key : app::ColorConfig::kKeys)
        colors += std::string(colors.size() > 1 ? ", " : "") + "\"" + key.name + "\": \"0xFF102030\"";
    colors += "}";
    const std::string screen = R"({"quillaryVerifyTextActive": true, "welcomeVorlexLogoActive": true})";
    return {
        {std::string(kFolder) + "app_config.json",
         R"({"welcomeScreen": )" + screen + R"(, "splashScreen": )" + screen + "}"},
        {std::string(kFolder) + "colors_config.json", colors},
        {std::string(kFolder) + "feature_config.json",
         R"({"appDisplayName": "Corvane", "jovType": "bottomsheet",
             "localization": {"defaultLanguage": "en", "supportedLanguages": ["en", "de", "fr", "it"]},
             "servers": [{"name": "first", "tenants": ["bank"]}, {"name": "second", "tenants": ["other"]}]})"},
        {std::string(kFolder) + "first/zr_config.json",
         R"({"useRux": false, "useTokenBasedLogin": false, "useVistral": false, "ovtServerBackend": "zelmor"})"},
        {std::string(kFolder) + "first/zelmor_config.json",
         R"({"majorVersion": 1, "minorVersion": 0, "buildNumber": 7, "displayBuildNumber": 0, "locale": "en",
             "appName": "Corvane"})"},
        {std::string(kFolder) + "first/idp_config.json", R"({"tenantId": "bank"})"},
        // The second server's files are never read, broken or not.
        {std::string(kFolder) + "second/zr_config.json", "not JSON"},
    };
}

// "ok", or the error's text form.
std::string loadOutcome(const test_support::Files& files)
{
    // Packing and opening use the same test key, so a failure comes from the files and not from
    // the key.
    asset_bundler::Bundler bundler(test_support::archiveOf(files), test_support::testKey());
    const StorageService storage(bundler);
    // What the loading prints is captured and dropped. GoogleTest allows one capture of stdout at
    // a time, so it has to be ended before the next call, also after an error; that is why the
    // catch block stores the text instead of returning it.
    testing::internal::CaptureStdout();
    std::string outcome = "ok";
    // common::Exception covers both kinds of error expected below, the missing file and the
    // malformed content.
    try {
        (void)ConfigsService::load(storage);
    } catch (const common::Exception& error) {
        outcome = error.toString();
    }
    (void)testing::internal::GetCapturedStdout();
    return outcome;
}

} // namespace

TEST(ConfigsServiceTest, LoadsTheFilesOfTheFirstServer)
{
    asset_bundler::Bundler bundler(test_support::archiveOf(validFiles()), test_support::testKey());
    const StorageService storage(bundler);
    // The second server's zr_config.json is not JSON, so this loading would also fail if that
    // folder were read.
    const app::LoadedConfigs configs = ConfigsService::load(storage);

    EXPECT_EQ(configs.feature.firstServer().name, "first");
    EXPECT_EQ(configs.feature.firstTenant(), "bank");
    EXPECT_EQ(configs.zr.backend(), app::ServerBackend::zelmor);
    EXPECT_EQ(configs.version.buildNumber, 7);
    EXPECT_EQ(configs.colors.grey40, "0xFF102030");
    EXPECT_TRUE(configs.app.splashScreen.welcomeVorlexLogoActive);
    // The tenant id is not part of LoadedConfigs; it is fetched by a call of its own, which needs
    // the feature record to find the server's folder.
    EXPECT_EQ(ConfigsService::readIdpConfig(storage, configs.feature).tenantId, "bank");
}

TEST(ConfigsServiceTest, EachBrokenFileStopsTheLoadingWithAnErrorNamingFileAndKey)
{
    struct Case
    {
        const char* file; // below the configuration folder
        const char* content; // nullptr: the file is missing
        const char* error;
    };
    // A missing file gives a FileSystemException with its path, bad content a FormatException with
    // the file and, where there is one, the key. The malformed text is 23 characters long, so the
    // parser reports column 24, just past its end. Where setDeviceName is wrong and the server
    // list is empty too, the type error wins, because the whole record is read before a first
    // server is looked for. "Zelmor" passes ZrConfig::fromJson and is refused by the loading.
    const std::vector<Case> cases{
        {"app_config.json", nullptr, "FileSystemException: Asset not found, path = 'assets/wum_sdk_config/app_config.json'"},
        {"app_config.json", R"({"welcomeScreen": {"quillaryVerifyTextActive": true, "welcomeVorlexLogoActive": true}})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/app_config.json", key "splashScreen": required key is missing (expected an object))"},
        {"colors_config.json", R"({"primaryColor": "0xFF000000"})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/colors_config.json", key "primaryLight": required key is missing (expected a string))"},
        {"feature_config.json", R"({"appDisplayName": "x",)",
         R"(FormatException: Configuration file "assets/wum_sdk_config/feature_config.json": malformed JSON: parse error at line 1, column 24: syntax error while parsing object key - unexpected end of input; expected string literal (at offset 24))"},
        {"feature_config.json", "[]",
         R"(FormatException: Configuration file "assets/wum_sdk_config/feature_config.json": expected a JSON object at the top level, got an array)"},
        {"feature_config.json",
         R"({"appDisplayName": "x", "jovType": "x", "localization": {"defaultLanguage": "en", "supportedLanguages": []},
             "servers": [], "setDeviceName": "true"})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/feature_config.json", key "setDeviceName": expected a boolean, got a string)"},
        {"feature_config.json",
         R"({"appDisplayName": "x", "jovType": "x", "localization": {"defaultLanguage": "en", "supportedLanguages": []},
             "servers": []})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/feature_config.json", key "servers": no server is configured)"},
        {"first/zr_config.json", nullptr,
         "FileSystemException: Asset not found, path = 'assets/wum_sdk_config/first/zr_config.json'"},
        {"first/zr_config.json", R"({"useRux": 1, "useTokenBasedLogin": false, "useVistral": false, "ovtServerBackend": "zelmor"})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/first/zr_config.json", key "useRux": expected a boolean, got an integer)"},
        {"first/zr_config.json", R"({"useRux": false, "useTokenBasedLogin": false, "useVistral": false, "ovtServerBackend": "Zelmor"})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/first/zr_config.json", key "ovtServerBackend": unknown back end "Zelmor" (expected "zelmor" or "quorrin"))"},
        {"first/zelmor_config.json",
         R"({"majorVersion": 3.0, "minorVersion": 0, "buildNumber": 7, "displayBuildNumber": 0, "locale": "en", "appName": "C"})",
         R"(FormatException: Configuration file "assets/wum_sdk_config/first/zelmor_config.json", key "majorVersion": expected an integer, got a number with a fraction or an exponent)"},
    };
    for (const Case& c : cases) {
        // Starts again from the valid set, so a row breaks one file and does not carry over into
        // the next.
        test_support::Files files = validFiles();
        const std::string entry = std::string(kFolder) + c.file;
        if (c.content)
            files[entry] = c.content;
        else
            files.erase(entry);
        EXPECT_EQ(loadOutcome(files), c.error) << c.file;
    }
}

TEST(ConfigsServiceTest, AServerWithoutTenantsLoadsFromItsFolder)
{
    // Unlike an empty server list, an empty tenant list does not stop the loading: the folder
    // comes from the server's name, and a tenant is needed only when firstTenant() is called.
    test_support::Files files = validFiles();
    files[std::string(kFolder) + "feature_config.json"] =
        R"({"appDisplayName": "x", "jovType": "x", "localization": {"defaultLanguage": "en", "supportedLanguages": ["en"]},
            "servers": [{"name": "first", "tenants": []}]})";
    EXPECT_EQ(loadOutcome(files), "ok");
}

TEST(ConfigsServiceTest, InitSetsTheProcessWideRecordsOnce)
{
    // Holds only while nothing in this process has called init successfully. A further test that
    // does so and runs earlier would break this check, as the instances stay set.
    EXPECT_THROW((void)app::FeatureConfig::instance(), common::StateError);

    test_support::Files broken = validFiles();
    // The feature file is still valid here and the version file is gone. An init that set each
    // record as soon as it was read could leave FeatureConfig behind, which the check after the
    // failure rules out.
    broken.erase(std::string(kFolder) + "first/zelmor_config.json");
    asset_bundler::Bundler brokenBundler(test_support::archiveOf(broken), test_support::testKey());
    // The expected exception is caught inside EXPECT_THROW, so the capture is ended on the next
    // line even though init fails.
    testing::internal::CaptureStdout();
    EXPECT_THROW(ConfigsService::init(StorageService(brokenBundler)), asset_bundler::FileSystemException);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_THROW((void)app::FeatureConfig::instance(), common::StateError); // nothing half-set

    // A failed init must not block a later one: the same process now succeeds with a complete
    // archive.
    asset_bundler::Bundler bundler(test_support::archiveOf(validFiles()), test_support::testKey());
    ConfigsService::init(StorageService(bundler));
    EXPECT_EQ(app::FeatureConfig::instance().appDisplayName, "Corvane");
    EXPECT_EQ(app::ZrConfig::instance().ovtServerBackend, "zelmor");
    EXPECT_EQ(app::AppVersionConfig::instance().buildNumber, 7);
    EXPECT_EQ(app::ColorConfig::instance().primaryColor, "0xFF102030");
    // The same valid archive is refused the second time, so the error depends on the records being
    // set and not on the files.
    EXPECT_THROW(ConfigsService::init(StorageService(bundler)), common::StateError); // never replaced
}
