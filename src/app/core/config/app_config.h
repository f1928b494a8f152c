#pragma once

#include "common/config_record.h"

#include <string>

namespace app {

// The two required flags that both screen records of "app_config.json" have.
template <typename Record>
struct ScreenFlags : common::config_json::FieldRecord<Record>
{
    bool quillaryVerifyTextActive = false;
    bool welcomeVorlexLogoActive = false;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("quillaryVerifyTextActive", &ScreenFlags::quillaryVerifyTextActive);
        visit("welcomeVorlexLogoActive", &ScreenFlags::welcomeVorlexLogoActive);
    }

    bool operator==(const ScreenFlags&) const = default;
};

struct WelcomeScreenConfig : ScreenFlags<WelcomeScreenConfig>
{
    static constexpr std::string_view kName = "WelcomeScreenConfig";

    bool operator==(const WelcomeScreenConfig&) const = default;
};

namespace app_configs {

// Namesake of feature_config::SplashScreenConfig; this one is read and not used.
struct SplashScreenConfig : ScreenFlags<SplashScreenConfig>
{
    static constexpr std::string_view kName = "SplashScreenConfig";

    bool operator==(const SplashScreenConfig&) const = default;
};

} // namespace app_configs

// "app_config.json": welcome and splash settings. The file must be present and follow
// its rules, but nothing reads the values and the record is not kept.
struct AppConfig : common::config_json::FieldRecord<AppConfig>
{
    static constexpr std::string_view kName = "AppConfig";
    static constexpr const char* kFileName = "app_config.json";

    WelcomeScreenConfig welcomeScreen;
    app_configs::SplashScreenConfig splashScreen;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("welcomeScreen", &AppConfig::welcomeScreen);
        visit("splashScreen", &AppConfig::splashScreen);
    }

    bool operator==(const AppConfig&) const = default;
};

} // namespace app
