#include "app/generated/l10n.h"
#include "app/generated/language_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app;

namespace {

struct Case
{
    const char* systemLocaleName; // as LANG or LC_MESSAGES of a Linux desktop
    std::vector<std::string> supported;
    std::optional<std::string> defaultLanguage;
    std::optional<std::string> expected;
};

} // namespace

TEST(LanguageSelectionTest, SystemLanguageThenDefaultThenFirstSupported)
{
    const std::vector<std::string> all = {"de", "fr", "it", "en"};
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", all, "de", "de"},
        {"de_CH.UTF-8", all, "fr", "de"},
        {"fr_CH.UTF-8", all, "de", "fr"},
        {"it_IT.UTF-8", all, "de", "it"},
        {"en_US.UTF-8", all, "de", "en"},
        {"C", all, "fr", "fr"},                          // no system language: the default
        {"POSIX", all, "it", "it"},
        {"C.UTF-8", all, "de", "de"},
        {"es_ES.UTF-8", all, "fr", "fr"},                // unsupported: the default
        {"pt_BR.UTF-8", {"fr", "it"}, "de", "fr"},       // default not supported: the first
        {"C", {"it", "fr"}, std::nullopt, "it"},         // no default configured: the first
        {"de_AT.UTF-8", {"en", "de"}, "en", "de"},       // the first match in configured order
        {"iw_IL.UTF-8", {"en", "he"}, "en", "he"},       // an old code reads as the current one
        {"de_DE.UTF-8", {}, "de", std::nullopt},          // nothing configured: nothing to choose
    };
    for (const Case& c : cases) {
        const auto system = localeFromPosixName(c.systemLocaleName);
        EXPECT_EQ(resolveInterfaceLanguage(system, c.supported, c.defaultLanguage), c.expected)
            << c.systemLocaleName << " default " << c.defaultLanguage.value_or("(none)");
    }
}

TEST(LanguageSelectionTest, TheChosenLanguageLoadsItsTexts)
{
    const std::vector<std::string> supported = {"de", "fr", "it", "en"};
    const auto chosen = resolveInterfaceLanguage(localeFromPosixName("fr_CH.UTF-8"), supported, "de");
    ASSERT_EQ(chosen, "fr");

    Localizations l10n;
    const Locale locale{*chosen, std::nullopt, std::nullopt}; // the UI offers bare language codes
    ASSERT_TRUE(AppLocalizationDelegate::isSupported(locale));
    EXPECT_EQ(l10n.load(locale).loginError_errorTitleLoginFailed(), "Échec de la connexion");
}
