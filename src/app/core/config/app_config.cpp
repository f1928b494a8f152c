/*
 * Reads the two screen records and the AppConfig that holds them from JSON, and writes them back
 * as JSON or as text. Both screen records go through the same three templates, so a flag's key is
 * spelled once for each direction and cannot differ between the two. AppConfig adds no flags of
 * its own and only nests the two records under their keys.
 */
#include "app/core/config/app_config.h"

namespace app {

using config_json::Json;
using config_json::ObjectReader;
using config_json::OrderedJson;
using config_json::put;
using config_json::TextForm;

namespace {

// Both screen records have the same two required flags.
template <typename Record>
Record readScreenFlags(const Json& object, const std::string& path)
{
    // Both flags are read into a local record, so a read that throws leaves the caller with no
    // half-filled record.
    const ObjectReader read(object, path);
    Record record;
    record.quillaryVerifyTextActive = read.boolean("quillaryVerifyTextActive");
    record.welcomeVorlexLogoActive = read.boolean("welcomeVorlexLogoActive");
    return record;
}

// The keys must stay the ones readScreenFlags asks for, or a written record could not be read
// back.
template <typename Record>
OrderedJson writeScreenFlags(const Record& record)
{
    OrderedJson object = OrderedJson::object();
    put(object, "quillaryVerifyTextActive", record.quillaryVerifyTextActive);
    put(object, "welcomeVorlexLogoActive", record.welcomeVorlexLogoActive);
    return object;
}

// Record::kName is the only part that differs between the two screen records here.
template <typename Record>
std::string screenFlagsText(const Record& record)
{
    return TextForm(Record::kName)
        .field("quillaryVerifyTextActive", record.quillaryVerifyTextActive)
        .field("welcomeVorlexLogoActive", record.welcomeVorlexLogoActive)
        .str();
}

} // namespace

WelcomeScreenConfig WelcomeScreenConfig::fromJson(const Json& object, const std::string& path)
{
    // The type is named because it appears only in the helper's return type and cannot be deduced;
    // the writers deduce theirs from *this.
    return readScreenFlags<WelcomeScreenConfig>(object, path);
}

OrderedJson WelcomeScreenConfig::toJson() const
{
    return writeScreenFlags(*this);
}

std::string WelcomeScreenConfig::toString() const
{
    return screenFlagsText(*this);
}

namespace app_configs {

SplashScreenConfig SplashScreenConfig::fromJson(const Json& object, const std::string& path)
{
    return readScreenFlags<SplashScreenConfig>(object, path);
}

OrderedJson SplashScreenConfig::toJson() const
{
    return writeScreenFlags(*this);
}

std::string SplashScreenConfig::toString() const
{
    return screenFlagsText(*this);
}

} // namespace app_configs

AppConfig AppConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    AppConfig record;
    record.welcomeScreen = read.record<WelcomeScreenConfig>("welcomeScreen");
    record.splashScreen = read.record<app_configs::SplashScreenConfig>("splashScreen");
    return record;
}

OrderedJson AppConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "welcomeScreen", welcomeScreen);
    put(object, "splashScreen", splashScreen);
    return object;
}

std::string AppConfig::toString() const
{
    return TextForm(kName).field("welcomeScreen", welcomeScreen).field("splashScreen", splashScreen).str();
}

} // namespace app
