#pragma once

#include "app/core/config/config_json.h"

#include <string>

namespace app {

struct WelcomeScreenConfig
{
    static constexpr std::string_view kName = "WelcomeScreenConfig";
    bool quillaryVerifyTextActive = false;
    bool welcomeVorlexLogoActive = false;

    static WelcomeScreenConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const WelcomeScreenConfig&) const = default;
};

namespace app_configs {

// Namesake of feature_config::SplashScreenConfig; this one is read and not used.
struct SplashScreenConfig
{
    static constexpr std::string_view kName = "SplashScreenConfig";
    bool quillaryVerifyTextActive = false;
    bool welcomeVorlexLogoActive = false;

    static SplashScreenConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const SplashScreenConfig&) const = default;
};

} // namespace app_configs

// "app_config.json": welcome and splash settings. The file must be present and follow
// its rules, but nothing reads the values and the record is not kept.
struct AppConfig
{
    static constexpr std::string_view kName = "AppConfig";
    static constexpr const char* kFileName = "app_config.json";

    WelcomeScreenConfig welcomeScreen;
    app_configs::SplashScreenConfig splashScreen;

    static AppConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const AppConfig&) const = default;
};

} // namespace app
