#pragma once

#include "app/generated/locale_name.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace app {

// Keeps the interface locale: chosen once by the root from the device's locale and the
// configured languages, then read wherever a text or a link depends on the language.
class LocaleServices
{
public:
    // `defaultLanguage` answers the configured default language at the moment of a
    // resolution (the configuration is loaded after this service is made).
    explicit LocaleServices(std::function<std::optional<std::string>()> defaultLanguage);

    // The interface locale: the first supported locale whose language equals the device
    // locale's (both in their current form, so "iw" reads as "he"); else the default
    // language's locale when it is supported; else the first supported locale. The choice
    // becomes the current locale. Without a device locale nothing matches; with no
    // supported locale there is no choice, and the current locale stays as it was.
    std::optional<Locale> resolutionCallback(const std::optional<Locale>& deviceLocale,
                                             std::span<const Locale> supportedLocales);

    // None before the first resolution.
    [[nodiscard]] const std::optional<Locale>& currentLocale() const { return m_currentLocale; }
    // The current locale's language tag ("de"); empty before the first resolution.
    [[nodiscard]] std::string languageTag() const;

private:
    std::function<std::optional<std::string>()> m_defaultLanguage;
    std::optional<Locale> m_currentLocale;
};

} // namespace app
