/*
 * Checks which interface language LocaleServices picks from the device locale, the supported list
 * and a configured default, and that it remembers the pick. The tests call resolutionCallback
 * directly, then read the stored choice through languageTag or currentLocale. The default language
 * reaches the service as a callable, so a test can change the configuration between two
 * resolutions on the same service.
 */
#include "app/utils/locale_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app;

namespace {

// Only the language code is filled in and the other two fields stay empty, so matching rests on
// the language alone.
std::vector<Locale> locales(std::initializer_list<const char*> codes)
{
    std::vector<Locale> list;
    for (const char* code : codes)
        list.push_back(Locale{code, std::nullopt, std::nullopt});
    return list;
}

} // namespace

TEST(LocaleServicesTest, DeviceLanguageThenSupportedDefaultThenFirstSupported)
{
    struct Case
    {
        std::optional<Locale> device;
        std::vector<Locale> supported;
        std::optional<std::string> defaultLanguage;
        std::optional<std::string> expected;
    };
    const auto device = [](const char* language, std::optional<std::string> country = std::nullopt) {
        return std::optional<Locale>(Locale{language, std::nullopt, std::move(country)});
    };
    const std::vector<Case> cases = {
        {device("de"), locales({"en", "de"}), "en", "de"},
        {device("de", "CH"), locales({"en", "de"}), "en", "de"},            // the language decides, not the country
        {device("es"), locales({"en", "de"}), "fr", "en"},                  // default not supported: the first
        {device("es"), locales({"en", "de", "fr"}), "fr", "fr"},            // default supported
        {std::nullopt, locales({"it", "fr"}), "fr", "fr"},                  // no device locale: nothing matches
        {std::nullopt, locales({"it", "fr"}), std::nullopt, "it"},
        {device("iw"), locales({"en", "he"}), "en", "he"},                  // old and current codes are one language
        {device("fr"), locales({"de", "fr", "fr"}), "de", "fr"},
        {device("de"), {}, "de", std::nullopt},                             // nothing supported: no choice
    };
    for (const Case& c : cases) {
        // A new service for each row keeps one row's choice from leaking into the next. The
        // callable refers to the row, which outlives the service.
        LocaleServices services([&c] { return c.defaultLanguage; });
        const auto chosen = services.resolutionCallback(c.device, c.supported);
        const auto label = (c.device ? c.device->toString() : std::string("(none)")) + " default " +
                           c.defaultLanguage.value_or("(none)");
        EXPECT_EQ(chosen ? std::optional(chosen->languageCode) : std::nullopt, c.expected) << label;
        // With nothing chosen, languageTag is an empty string, not a missing value, so the
        // expected nullopt is mapped to "".
        EXPECT_EQ(services.languageTag(), c.expected.value_or("")) << label << ": the choice is kept";
    }
}

TEST(LocaleServicesTest, NoLocaleBeforeTheFirstResolutionAndTheLatestChoiceAfter)
{
    std::string configured = "de";
    // The string is captured by reference, so the assignment further down reaches this same
    // service.
    LocaleServices services([&configured] { return std::optional(configured); });
    EXPECT_FALSE(services.currentLocale().has_value());
    EXPECT_EQ(services.languageTag(), "");

    const auto supported = locales({"en", "de", "fr"});
    (void)services.resolutionCallback(std::nullopt, supported);
    EXPECT_EQ(services.languageTag(), "de");

    configured = "fr"; // the configuration is read at each resolution, not when the service is made
    (void)services.resolutionCallback(std::nullopt, supported);
    EXPECT_EQ(services.languageTag(), "fr");

    (void)services.resolutionCallback(Locale{"de", std::nullopt, std::nullopt}, {});
    EXPECT_EQ(services.languageTag(), "fr") << "no supported locale leaves the last choice in place";
}
