/*
 * Picks one of the configured languages by trying the system's language, then the configured
 * default, then the first entry.
 */
#include "app/generated/language_selection.h"

namespace app {

std::optional<std::string> resolveInterfaceLanguage(const std::optional<Locale>& systemLocale,
                                                    std::span<const std::string> supportedLanguages,
                                                    const std::optional<std::string>& defaultLanguage)
{
    if (systemLocale) {
        const std::string system = currentLanguageCode(systemLocale->languageCode);
        for (const std::string& language : supportedLanguages) {
            // Both sides are normalized, but the configured spelling is returned: a system
            // language of "he" matches a configured "iw" and yields "iw".
            if (currentLanguageCode(language) == system)
                return language;
        }
    }
    if (defaultLanguage) {
        const std::string wanted = currentLanguageCode(*defaultLanguage);
        for (const std::string& language : supportedLanguages) {
            if (currentLanguageCode(language) == wanted)
                return language;
        }
    }
    // Calling front() on an empty span is undefined, so this case must leave first.
    if (supportedLanguages.empty())
        return std::nullopt;
    return supportedLanguages.front();
}

} // namespace app
