/*
 * Forwards loading and access to the process-wide Localizations object, and resolves a key through
 * its owner first and the English table second.
 */
#include "app/generated/l10n.h"

#include <algorithm>

namespace app {

const S& S::load(const Locale& locale)
{
    return Localizations::global().load(locale);
}

const S& S::current()
{
    return Localizations::global().current();
}

std::string_view S::view(MessageKey key) const
{
    if (const auto text = m_owner->lookup(key))
        return *text;
    return *defaultMessages().text(key); // the English table holds every key
}

bool AppLocalizationDelegate::isSupported(const Locale& locale)
{
    // Case matters in this comparison: "de" is found, "DE" is not.
    const std::string language = currentLanguageCode(locale.languageCode);
    return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), language) != kSupportedLanguages.end();
}

} // namespace app
