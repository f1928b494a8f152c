/*
 * Checks how the screen flags and the tenant id are read from JSON, by handing literal texts to
 * the fromJson factories. A helper folds a read into one string, so that success and failure can
 * be compared in the same way. The remaining checks write a record back and read it again, compare
 * its text form, or expect a ConfigException.
 */
#include "app/core/config/app_config.h"
#include "app/core/config/idp_config_model.h"

#include <gtest/gtest.h>

using app::AppConfig;
using common::ConfigException;
using app::IdpConfigModel;
using common::config_json::Json;

namespace {

// Just a ConfigException becomes text; another exception, such as one for malformed JSON, escapes
// and fails the test.
std::string readOutcome(const char* text)
{
    try {
        (void)AppConfig::fromJson(Json::parse(text));
        return "ok";
    } catch (const ConfigException& error) {
        return error.key() + ": " + error.reason();
    }
}

} // namespace

TEST(AppConfigTest, BothScreensAndTheirFlagsAreRequired)
{
    const char* screen = R"({"quillaryVerifyTextActive": true, "welcomeVorlexLogoActive": false})";
    const std::string both = std::string(R"({"welcomeScreen": )") + screen + R"(, "splashScreen": )" + screen + "}";
    EXPECT_EQ(readOutcome(both.c_str()), "ok");
    EXPECT_EQ(readOutcome((std::string(R"({"welcomeScreen": )") + screen + "}").c_str()),
              "splashScreen: required key is missing (expected an object)");
    // Both screens are incomplete here, but the error names the welcome screen, so that one is
    // read first. The key is the path from the top, joined with a dot.
    EXPECT_EQ(readOutcome(R"({"welcomeScreen": {"quillaryVerifyTextActive": true}, "splashScreen": {}})"),
              "welcomeScreen.welcomeVorlexLogoActive: required key is missing (expected a boolean)");

    const AppConfig config = AppConfig::fromJson(Json::parse(both));
    EXPECT_EQ(AppConfig::fromJson(Json(config.toJson())), config);
    EXPECT_EQ(config.toString(),
              "AppConfig(welcomeScreen: WelcomeScreenConfig(quillaryVerifyTextActive: true, welcomeVorlexLogoActive: "
              "false), splashScreen: SplashScreenConfig(quillaryVerifyTextActive: true, welcomeVorlexLogoActive: false))");
}

TEST(IdpConfigModelTest, TenantIdIsARequiredText)
{
    EXPECT_EQ(IdpConfigModel::fromJson(Json::parse(R"({"tenantId": "bank"})")).tenantId, "bank");
    EXPECT_THROW((void)IdpConfigModel::fromJson(Json::parse(R"({"tenantId": 5})")), ConfigException);
    EXPECT_THROW((void)IdpConfigModel::fromJson(Json::parse(R"({})")), ConfigException);
}
