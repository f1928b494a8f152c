#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// A locale as the UI asks for it: a language code and, where given, a script and a country code.
// A country code that is present but empty is kept apart from an absent one: the text loader
// treats them differently.
struct Locale
{
    std::string languageCode;
    std::optional<std::string> scriptCode;
    std::optional<std::string> countryCode;

    // "de", "de_CH", "sr_Latn_RS": the codes joined by "_", each where present and not empty.
    // Codes are taken in their current form ("iw" reads as "he").
    std::string toString() const;

    // Equal when the current forms of all three codes are equal.
    bool operator==(const Locale& other) const;
};

// The current code for a deprecated language or country code ("iw" -> "he", "in" -> "id",
// "DD" -> "DE"); any other code unchanged.
std::string currentLanguageCode(std::string_view code);
std::string currentCountryCode(std::string_view code);

// The message registry's canonical form of a locale name: "C" becomes "en_ISO"; a name of at least
// five characters whose third is "-" or "_" becomes the first two characters, "_" and the rest
// (upper-cased when the rest has at most three characters), so "de-ch" becomes "de_CH"; any other
// name stays as it is.
std::string canonicalizedLocale(std::string_view name);

// The language part of a locale name: its first two characters in lower case ("de_CH" -> "de");
// a name shorter than two characters stays as it is.
std::string shortLocale(std::string_view name);

// The first of: the name itself, its canonical form, its short form and "fallback" for which
// exists() holds; none when it holds for none of them.
std::optional<std::string> verifiedLocale(std::string_view name,
                                          const std::function<bool(std::string_view)>& exists);

// The locale that a POSIX locale name of a Linux desktop stands for: "de_DE.UTF-8" is German in
// Germany, "de_CH@euro" German in Switzerland, "fr" French without a country; "de-CH" is read
// too. "C", "POSIX" (with or without a codeset) and anything that does not start with a
// two- or three-letter language code name no language: none.
std::optional<Locale> localeFromPosixName(std::string_view name);

// The system's interface language on a Linux desktop, as gettext decides it: the first entry of
// LANGUAGE (a ":"-separated list), unless the message locale is "C" or "POSIX"; else the first set
// one of LC_ALL, LC_MESSAGES and LANG. getenv answers none for an unset or empty variable.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;
std::optional<Locale> systemLocale(const EnvironmentReader& getenv);
std::optional<Locale> systemLocale(); // from the process environment

} // namespace app
