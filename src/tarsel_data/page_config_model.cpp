#include "tarsel_data/page_config_model.h"

#include <cstdlib>
#include <mutex>

namespace tarsel_data {
namespace {

std::mutex g_localeMutex;
std::optional<std::string> g_localeOverride;

void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::string platformLocaleName()
{
    {
        const std::lock_guard lock(g_localeMutex);
        if (g_localeOverride)
            return *g_localeOverride;
    }
    // The order in which the C library itself picks the messages locale.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

void setPlatformLocaleNameForTesting(std::optional<std::string> name)
{
    const std::lock_guard lock(g_localeMutex);
    g_localeOverride = std::move(name);
}

void setFlowLocaleName(std::optional<std::string> name)
{
    const std::lock_guard lock(g_localeMutex);
    g_localeOverride = std::move(name);
}

std::string_view languageOfLocale(std::string_view localeName)
{
    const std::string_view language = localeName.substr(0, localeName.find('_'));
    for (const std::string_view known : {"en", "de", "it", "fr"}) {
        if (language == known)
            return known;
    }
    return "de";
}

Text LocalizedTextModel::getLocal(std::string_view localeName) const
{
    const std::string_view language = languageOfLocale(localeName);
    const Text& chosen = language == "en" ? en : language == "it" ? it : language == "fr" ? fr : de;
    // The bank often writes a text in fewer languages than the interface has (an error in
    // English and German only): a missing or empty entry is never shown as an empty message,
    // the English one stands in, else the first other the text has.
    for (const Text* text : {&chosen, &en, &de, &fr, &it}) {
        if (text->has_value() && !(*text)->empty())
            return *text;
    }
    return std::nullopt;
}

std::string desktopText(const PlatformText& text)
{
    if (!text || !text->desktop)
        return {};
    return text->desktop->getLocal().value_or(std::string());
}

std::string toString(TarselDeviceType type)
{
    switch (type) {
    case TarselDeviceType::creditCard:
        return "TarselDeviceType.creditCard";
    case TarselDeviceType::letter:
        return "TarselDeviceType.letter";
    case TarselDeviceType::device:
        break;
    }
    return "TarselDeviceType.device";
}

std::size_t TarselDeviceModel::hash() const
{
    std::size_t seed = std::hash<std::string_view>{}("TarselDeviceModel");
    for (const std::string* text : {&id, &title, &description, &imageUrl})
        combine(seed, std::hash<std::string>{}(*text));
    combine(seed, static_cast<std::size_t>(type));
    return seed;
}

std::string TarselDeviceModel::toString() const
{
    return "TarselDeviceModel(id: " + id + ", type: " + tarsel_data::toString(type) + ", title: " + title +
           ", description: " + description + ", imageUrl: " + imageUrl + ")";
}

} // namespace tarsel_data
