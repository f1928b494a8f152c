/*
 * Reduces the supported locales to their language codes, lets resolveInterfaceLanguage pick one
 * and maps the pick back to a full locale. That locale is stored, and languageTag reads from it
 * afterwards.
 */
#include "app/utils/locale_services.h"

#include "app/generated/language_selection.h"

#include <vector>

namespace app {

LocaleServices::LocaleServices(std::function<std::optional<std::string>()> defaultLanguage)
    : m_defaultLanguage(std::move(defaultLanguage))
{
}

std::optional<Locale> LocaleServices::resolutionCallback(const std::optional<Locale>& deviceLocale,
                                                         std::span<const Locale> supportedLocales)
{
    // the supported locales carry only a language code: the choice is one of the codes
    std::vector<std::string> codes;
    codes.reserve(supportedLocales.size());
    for (const Locale& locale : supportedLocales)
        codes.push_back(locale.languageCode);
    // An empty std::function would throw when called, so it counts as having no default language.
    const std::optional<std::string> defaultLanguage = m_defaultLanguage ? m_defaultLanguage() : std::nullopt;
    const std::optional<std::string> chosen = resolveInterfaceLanguage(deviceLocale, codes, defaultLanguage);
    if (!chosen)
        return std::nullopt;
    // The first entry with the chosen code wins, so of two locales sharing a language the earlier
    // one is kept.
    for (const Locale& locale : supportedLocales)
        if (locale.languageCode == *chosen) {
            m_currentLocale = locale;
            break;
        }
    return m_currentLocale;
}

std::string LocaleServices::languageTag() const
{
    return m_currentLocale ? m_currentLocale->languageCode : std::string();
}

} // namespace app
