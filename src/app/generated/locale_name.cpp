/*
 * Normalizes locale names and works out the desktop's interface language from environment
 * variables. systemLocale finds the variable that governs messages, then hands the LANGUAGE
 * entries, or else that variable's value, to localeFromPosixName, which cuts a name down to a
 * language and an optional country. canonicalizedLocale and shortLocale supply the looser
 * spellings that verifiedLocale offers to the caller's exists() test. Deprecated codes are
 * replaced both when a POSIX name is parsed and when a Locale is printed or compared.
 */
#include "app/generated/locale_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace app {

namespace {

using CodePair = std::pair<std::string_view, std::string_view>;

// Deprecated codes of the language and country registries and their replacements; the
// UI toolkit reads the old ones as the new ones.
constexpr std::array kDeprecatedLanguages{
    CodePair{"in", "id"}, CodePair{"iw", "he"}, CodePair{"ji", "yi"}, CodePair{"jw", "jv"},
    CodePair{"mo", "ro"},
};
constexpr std::array kDeprecatedCountries{
    CodePair{"BU", "MM"}, CodePair{"DD", "DE"}, CodePair{"FX", "FR"}, CodePair{"TP", "TL"},
    CodePair{"YD", "YE"}, CodePair{"ZR", "CD"},
};

// Matching is exact and case-sensitive. No replacement is itself an old code in either table, so
// replacing twice gives the same result as replacing once.
template <std::size_t N>
std::string replaced(std::string_view code, const std::array<CodePair, N>& table)
{
    for (const auto& [old, current] : table) {
        if (code == old)
            return std::string(current);
    }
    return std::string(code);
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

bool isAsciiLetters(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool isAsciiAlnum(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// "C" and "POSIX" name the portable locale, which has no language.
bool isPortableLocale(std::string_view name)
{
    const auto end = name.find_first_of(".@");
    const std::string_view base = name.substr(0, end);
    return base == "C" || base == "POSIX";
}

} // namespace

std::string currentLanguageCode(std::string_view code)
{
    return replaced(code, kDeprecatedLanguages);
}

std::string currentCountryCode(std::string_view code)
{
    return replaced(code, kDeprecatedCountries);
}

std::string Locale::toString() const
{
    std::string out = currentLanguageCode(languageCode);
    if (scriptCode && !scriptCode->empty())
        out += "_" + *scriptCode;
    if (countryCode && !countryCode->empty())
        out += "_" + currentCountryCode(*countryCode);
    return out;
}

bool Locale::operator==(const Locale& other) const
{
    // An absent country stays absent and an empty one stays empty, so "de" without a country and
    // "de" with an empty one are unequal although toString gives "de" for both.
    const auto country = [](const std::optional<std::string>& code) {
        return code ? std::optional<std::string>(currentCountryCode(*code)) : std::nullopt;
    };
    return currentLanguageCode(languageCode) == currentLanguageCode(other.languageCode)
        && scriptCode == other.scriptCode && country(countryCode) == country(other.countryCode);
}

std::string canonicalizedLocale(std::string_view name)
{
    if (name == "C")
        return "en_ISO";
    if (name.size() < 5)
        return std::string(name);
    if (name[2] != '-' && name[2] != '_')
        return std::string(name);
    std::string region(name.substr(3));
    // Only a short rest is upper-cased: "de-ch" gives "de_CH", while the rest of "sr_Latn_RS" has
    // seven characters and keeps its case.
    if (region.size() <= 3)
        region = upper(region);
    return std::string(name.substr(0, 2)) + "_" + region;
}

std::string shortLocale(std::string_view name)
{
    if (name.size() < 2)
        return std::string(name);
    return lower(name.substr(0, 2));
}

std::optional<std::string> verifiedLocale(std::string_view name,
                                          const std::function<bool(std::string_view)>& exists)
{
    if (exists(name))
        return std::string(name);
    // With only "de" known, "de_CH" fails as given and in its canonical form, then matches as
    // "de".
    for (std::string candidate : {canonicalizedLocale(name), shortLocale(name), std::string("fallback")}) {
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Locale> localeFromPosixName(std::string_view name)
{
    if (isPortableLocale(name))
        return std::nullopt;
    // language[_territory][.codeset][@modifier]; the codeset and modifier say nothing about the language
    name = name.substr(0, name.find_first_of(".@"));
    const auto separator = name.find_first_of("_-");
    const std::string_view language = name.substr(0, separator);
    if (language.size() < 2 || language.size() > 3 || !isAsciiLetters(language))
        return std::nullopt;

    // Lower-casing comes first because the deprecated codes are stored in lower case: "IW_IL"
    // becomes "iw" and then "he".
    Locale locale{currentLanguageCode(lower(language)), std::nullopt, std::nullopt};
    // npos + 1 wraps to 0, so going on without a separator would read "fr" as its own country
    // "FR".
    if (separator == std::string_view::npos)
        return locale;
    // Everything after the first separator is taken, so "sr_Latn_RS" leaves "Latn_RS", which has
    // the wrong length for a country, and the result is "sr" alone.
    const std::string_view country = name.substr(separator + 1);
    // a territory is two letters or three digits; anything else is not a territory we can use
    if ((country.size() == 2 && isAsciiLetters(country)) || (country.size() == 3 && isAsciiAlnum(country)))
        locale.countryCode = currentCountryCode(upper(country));
    return locale;
}

std::optional<Locale> systemLocale(const EnvironmentReader& getenv)
{
    std::optional<std::string> messages;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = getenv(variable);
        if (messages && !messages->empty())
            break;
        // A variable that is set but empty counts as unset; without the reset, an empty LANG would
        // pass the check below and let LANGUAGE decide.
        messages.reset();
    }
    if (!messages || isPortableLocale(*messages))
        return std::nullopt; // gettext ignores LANGUAGE under the portable locale

    if (const auto priorities = getenv("LANGUAGE"); priorities && !priorities->empty()) {
        std::string_view list(*priorities);
        // Entries that name no language, such as "C" or an empty one, are skipped: "C::fr:de"
        // gives French.
        while (!list.empty()) {
            const auto end = list.find(':');
            if (auto locale = localeFromPosixName(list.substr(0, end)))
                return locale;
            // The last entry has no ":" after it; npos + 1 would wrap to 0 and read the same entry
            // without end.
            list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        }
    }
    return localeFromPosixName(*messages);
}

std::optional<Locale> systemLocale()
{
    return systemLocale([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            return std::nullopt;
        return std::string(value);
    });
}

} // namespace app
