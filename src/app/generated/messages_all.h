#pragma once

#include "app/generated/locale_name.h"
#include "app/generated/message_catalogue.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class S;

// The process's localized-text state: the registry of loaded message tables by locale name,
// the default locale that every text lookup follows, and the accessor instances made by the
// loads. One process-wide instance serves the application (global()); tests make their own.
// Runs on the UI thread only; nothing here locks.
class Localizations
{
public:
    // Over the catalogue's four tables.
    Localizations();
    // Over the given tables, in the order a locale name is matched against them. The getters'
    // default texts stay the catalogue's English ones. The tables must outlive this object.
    explicit Localizations(std::span<const MessageTable* const> tables);
    ~Localizations();
    Localizations(const Localizations&) = delete;
    Localizations& operator=(const Localizations&) = delete;

    static Localizations& global();

    // Loads the texts of a locale and makes a new current accessor. The locale name is the
    // language code alone when the country code is present but empty, else the locale's text
    // form, in canonical form ("de_CH"). A name that no table matches registers nothing, and
    // every getter then answers its default text.
    const S& load(const Locale& locale);

    // The accessor made by the last load. Raises common::StateError before the first load.
    const S& current() const;
    bool hasCurrent() const { return m_current != nullptr; }

    // Registers the table that a locale name matches (the name, its canonical form, its short
    // form or "fallback", against "de", "en", "fr" and "it"); false when it matches none.
    bool initializeMessages(std::string_view localeName);

    // The locale that lookups follow: the one set by the last load, "en_US" before that.
    std::string defaultLocale() const;

    // The current default locale's text for a key; none when that locale has no table or the
    // table lacks the key.
    std::optional<std::string_view> lookup(MessageKey key) const;

    // The names under which tables are registered, sorted; empty before the first registration.
    std::vector<std::string> registeredLocaleNames() const;

private:
    const MessageTable* tableFor(const std::string& localeName) const;
    const MessageTable* findExact(std::string_view localeName) const;
    const MessageTable* findGeneratedMessagesFor(std::string_view localeName) const;

    std::vector<const MessageTable*> m_tables;

    // Absent until the first successful registration: until then every lookup answers the default.
    std::optional<std::map<std::string, const MessageTable*, std::less<>>> m_registry;
    std::optional<std::string> m_defaultLocale;

    // The last locale name looked up and the table found for it (null when none was found).
    mutable std::optional<std::string> m_lastLocale;
    mutable const MessageTable* m_lastTable = nullptr;

    // Every accessor handed out stays valid as long as this object: callers may keep references.
    std::vector<std::unique_ptr<S>> m_instances;
    const S* m_current = nullptr;
};

} // namespace app
