/*
 * Chooses a message table for the loaded locale and answers text lookups from it. load turns the
 * locale into a canonical name, has initializeMessages register the matching table, makes the name
 * the default locale and creates a new S. A lookup goes from that default locale through tableFor
 * to the registered table, and answers none when there is no table or no text. Each S created here
 * reads through the same owner, so one kept from an earlier load follows the latest default
 * locale.
 */
#include "app/generated/messages_all.h"

#include "app/generated/l10n.h"
#include "common/errors.h"

namespace app {

namespace {

constexpr std::string_view kUnsetDefaultLocale = "en_US";

} // namespace

Localizations::Localizations() : Localizations(messageTables()) {}

Localizations::Localizations(std::span<const MessageTable* const> tables) : m_tables(tables.begin(), tables.end()) {}

// S is complete here, which destroying the owned unique_ptr<S> instances requires.
Localizations::~Localizations() = default;

Localizations& Localizations::global()
{
    static Localizations instance;
    return instance;
}

// The table whose name is exactly the given one.
const MessageTable* Localizations::findExact(std::string_view localeName) const
{
    for (const MessageTable* table : m_tables) {
        if (table->localeName == localeName)
            return table;
    }
    return nullptr;
}

// The table that a locale name matches by itself, its canonical or short form, or "fallback".
const MessageTable* Localizations::findGeneratedMessagesFor(std::string_view localeName) const
{
    const auto actual = verifiedLocale(localeName,
                                       [this](std::string_view name) { return findExact(name) != nullptr; });
    return actual ? findExact(*actual) : nullptr;
}

const S& Localizations::load(const Locale& locale)
{
    const bool emptyCountry = locale.countryCode && locale.countryCode->empty();
    // toString drops an empty country but keeps the script: "sr" with script "Latn" gives
    // "sr_Latn" when the country is absent and just "sr" when it is empty.
    const std::string name = emptyCountry ? currentLanguageCode(locale.languageCode) : locale.toString();
    const std::string localeName = canonicalizedLocale(name);
    initializeMessages(localeName); // a name without a table still becomes the default locale
    m_defaultLocale = localeName;
    // Earlier instances are kept so that references returned by previous loads stay valid. The
    // constructor is private, so make_unique could not call it.
    m_instances.push_back(std::unique_ptr<S>(new S(*this)));
    m_current = m_instances.back().get();
    return *m_current;
}

const S& Localizations::current() const
{
    if (m_current == nullptr)
        throw common::StateError("No instance of S was loaded. Try to initialize the S delegate before accessing S.current.");
    return *m_current;
}

bool Localizations::initializeMessages(std::string_view localeName)
{
    const auto available = verifiedLocale(localeName,
                                          [this](std::string_view name) { return findExact(name) != nullptr; });
    if (!available)
        return false;
    if (!m_registry)
        m_registry.emplace();
    // The key is the matched name, not the requested one: "de_CH" and "de_DE" both arrive as "de",
    // so the second finds it registered.
    if (m_registry->contains(*available))
        return true;
    const std::string canonical = canonicalizedLocale(*available);
    if (const MessageTable* table = findGeneratedMessagesFor(canonical)) {
        (*m_registry)[*available] = table;
        (*m_registry)[canonical] = table;
        m_lastLocale.reset(); // a lookup that found nothing before may find this table now
        m_lastTable = nullptr;
    }
    return true;
}

std::string Localizations::defaultLocale() const
{
    return m_defaultLocale ? *m_defaultLocale : std::string(kUnsetDefaultLocale);
}

const MessageTable* Localizations::tableFor(const std::string& localeName) const
{
    // Misses are remembered too, as a null table, so repeated lookups for one locale skip the
    // search.
    if (m_lastLocale == localeName)
        return m_lastTable;
    // Needs m_registry to be set, which lookup checks first. A default locale of "de_CH" reaches
    // the entry "de" here by its short form.
    const auto matched = verifiedLocale(localeName, [this](std::string_view name) { return m_registry->contains(name); });
    const auto found = m_registry->find(matched ? *matched : localeName);
    m_lastLocale = localeName;
    m_lastTable = found == m_registry->end() ? nullptr : found->second;
    return m_lastTable;
}

std::optional<std::string_view> Localizations::lookup(MessageKey key) const
{
    if (!m_registry)
        return std::nullopt; // nothing registered yet: every text is its default
    const MessageTable* table = tableFor(defaultLocale());
    if (table == nullptr)
        return std::nullopt;
    return table->text(key);
}

std::vector<std::string> Localizations::registeredLocaleNames() const
{
    std::vector<std::string> names;
    if (m_registry) {
        for (const auto& [name, table] : *m_registry)
            names.push_back(name);
    }
    return names;
}

} // namespace app
