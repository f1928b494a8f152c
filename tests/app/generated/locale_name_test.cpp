/*
 * Checks how locale names are normalised, matched against the names that exist, and read from the
 * environment. Two spellings meet here: names such as "de-ch", which are made canonical and
 * shortened until one is accepted, and POSIX names such as "de_DE.UTF-8", which are parsed into a
 * Locale or rejected. The system locale builds on the second kind, choosing among several
 * variables first.
 */
#include "app/generated/locale_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace app;

namespace {

// Gives an absent locale a visible text, so the tables below can hold plain strings for both
// outcomes.
std::string describe(const std::optional<Locale>& locale)
{
    return locale ? locale->toString() : "(none)";
}

} // namespace

// "de-ch" gets an underscore and an upper-case region, while the longer "Latn" keeps its case. "C"
// is a special case, and names without a region pass through unchanged.
TEST(LocaleNameTest, CanonicalFormJoinsLanguageAndUpperCaseRegion)
{
    const std::map<std::string, std::string> cases = {
        {"de", "de"},       {"de-ch", "de_CH"},       {"de_CH", "de_CH"},      {"es-419", "es_419"},
        {"C", "en_ISO"},    {"sr_Latn", "sr_Latn"},   {"fallback", "fallback"}, {"", ""},
    };
    for (const auto& [name, canonical] : cases)
        EXPECT_EQ(canonicalizedLocale(name), canonical) << name;
}

TEST(LocaleNameTest, ShortFormIsTheLowerCaseLanguage)
{
    EXPECT_EQ(shortLocale("de_CH"), "de");
    EXPECT_EQ(shortLocale("FR"), "fr");
    EXPECT_EQ(shortLocale("x"), "x");
}

// The predicate says which names exist. For "de-ch" with only "de" known, the name itself and
// "de_CH" are refused before the short form "de" is accepted. If "fallback" is refused too, the
// result is empty.
TEST(LocaleNameTest, VerifiedLocaleTriesNameCanonicalShortAndFallback)
{
    const auto onlyDe = [](std::string_view name) { return name == "de"; };
    EXPECT_EQ(verifiedLocale("de-ch", onlyDe), "de");
    EXPECT_EQ(verifiedLocale("es", onlyDe), std::nullopt);
    EXPECT_EQ(verifiedLocale("es", [](std::string_view name) { return name == "fallback"; }), "fallback");
    EXPECT_EQ(verifiedLocale("de-ch", [](std::string_view name) { return name == "de_CH"; }), "de_CH");
}

TEST(LocaleNameTest, TextFormJoinsThePresentCodesInTheirCurrentForm)
{
    EXPECT_EQ((Locale{"de", std::nullopt, std::nullopt}).toString(), "de");
    EXPECT_EQ((Locale{"de", std::nullopt, "CH"}).toString(), "de_CH");
    EXPECT_EQ((Locale{"de", std::nullopt, ""}).toString(), "de");
    EXPECT_EQ((Locale{"sr", "Latn", "RS"}).toString(), "sr_Latn_RS");
    EXPECT_EQ((Locale{"iw", std::nullopt, "IL"}).toString(), "he_IL");
    EXPECT_EQ((Locale{"de", std::nullopt, "DD"}).toString(), "de_DE");
    // Equality also works on the current codes, so an old code and its replacement are the same
    // locale.
    EXPECT_EQ((Locale{"iw", std::nullopt, std::nullopt}), (Locale{"he", std::nullopt, std::nullopt}));
}

// The encoding after "." and the modifier after "@" are dropped. A bad territory costs only the
// territory, but a bad language part rejects the whole name.
TEST(LocaleNameTest, ReadsTheLocaleNamesOfALinuxDesktop)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de_DE.UTF-8", "de_DE"},
        {"de_CH.utf8", "de_CH"},
        {"fr_CH@euro", "fr_CH"},
        {"it_IT.ISO-8859-1@euro", "it_IT"},
        {"en_US", "en_US"},
        {"it", "it"},
        {"en-GB", "en_GB"},
        {"es_419.UTF-8", "es_419"},
        {"iw_IL.UTF-8", "he_IL"},
        {"DE_de", "de_DE"},
        {"de_Schweiz", "de"},  // not a territory: the language alone
        {"C", "(none)"},
        {"C.UTF-8", "(none)"},
        {"POSIX", "(none)"},
        {"", "(none)"},
        {"d", "(none)"},
        {"deutsch_DE", "(none)"},
        {"12_DE", "(none)"},
        {".UTF-8", "(none)"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(describe(localeFromPosixName(name)), expected) << '"' << name << '"';
}

// LC_ALL wins over LC_MESSAGES, and that over LANG. LANGUAGE is a list that takes precedence only
// if those give a real locale: "C:it" with a German LANG skips "C" and yields "it".
TEST(LocaleNameTest, SystemLocaleFollowsTheGettextOrderOfVariables)
{
    using Environment = std::map<std::string, std::string>;
    const std::vector<std::pair<Environment, std::string>> cases = {
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE"},
        {{{"LC_ALL", "fr_CH.UTF-8"}, {"LC_MESSAGES", "it_IT.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "fr_CH"},
        {{{"LC_MESSAGES", "it_IT.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "it_IT"},
        {{{"LC_ALL", ""}, {"LANG", "de_AT.UTF-8"}}, "de_AT"},  // empty counts as unset
        {{{"LANGUAGE", "fr_CH:de"}, {"LANG", "de_DE.UTF-8"}}, "fr_CH"},
        {{{"LANGUAGE", "C:it"}, {"LANG", "de_DE.UTF-8"}}, "it"},
        {{{"LANGUAGE", "fr"}, {"LANG", "C.UTF-8"}}, "(none)"},  // LANGUAGE does not apply under C
        {{{"LANGUAGE", "fr"}}, "(none)"},
        {{{"LANG", "POSIX"}}, "(none)"},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "(none)"},
        {{}, "(none)"},
    };
    for (const auto& testCase : cases) {
        const Environment& environment = testCase.first;
        // Stands in for the process environment, so the result does not depend on the machine
        // running the test. It reports an empty variable as unset, which is how an empty LC_ALL
        // lets LANG through.
        const auto getenv = [&environment](const char* name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end() || found->second.empty())
                return std::nullopt;
            return found->second;
        };
        // Lists the row's variables, so that a failure shows which environment caused it.
        std::string described;
        for (const auto& [name, value] : environment)
            described += name + "=" + value + " ";
        EXPECT_EQ(describe(systemLocale(getenv)), testCase.second) << described;
    }
}
