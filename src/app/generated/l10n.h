#pragma once

#include "app/generated/locale_name.h"
#include "app/generated/message_getters.h" // generated: one getter per message key
#include "app/generated/messages_all.h"

#include <array>
#include <string>
#include <string_view>

namespace app {

// The localized-text accessor: one getter per message key, named like the key, answering the
// text in the current interface language:
//     S::current().loginScreen_labelLogin()
// A key that the current language's table lacks answers the getter's default text, which is the
// English table's text (for most keys the key itself); there is no fallback to another language.
// Read texts through S::current() when they are needed: a kept text stays in the language it
// was read in.
class S final : public MessageGetters<S, std::string>
{
public:
    // Loads the texts of a locale into the process-wide state; see Localizations::load. Qt code
    // loads through loadTexts (app/generated/qt/qt_locale.h), which also sets Qt's default locale.
    static const S& load(const Locale& locale);
    // The accessor of the last load; raises common::StateError before the first.
    static const S& current();

    // The text of a key, valid for the whole run.
    std::string_view view(MessageKey key) const;
    std::string text(MessageKey key) const { return std::string(view(key)); }

private:
    friend class Localizations;
    explicit S(const Localizations& owner) : m_owner(&owner) {}

    const Localizations* m_owner;
};

// How the UI asks for the application's texts: which locales they exist for and how to load them.
class AppLocalizationDelegate
{
public:
    // The languages that have a message table, in the order the UI offers them.
    static constexpr std::array<std::string_view, 4> kSupportedLanguages{"en", "de", "fr", "it"};

    // True when the locale's language (in its current form) has a table; script and country
    // do not matter.
    static bool isSupported(const Locale& locale);
    static const S& load(const Locale& locale) { return S::load(locale); }
    // The texts never need loading again because another delegate replaced this one.
    static bool shouldReload(const AppLocalizationDelegate& /*old*/) { return false; }
};

} // namespace app
