#pragma once

#include "app/core/config/config_json.h"

#include <optional>
#include <string>
#include <string_view>

namespace app {

// A link that exists once per interface language: the optional string keys "en", "de",
// "fr" and "it". The records ForgotPinUrl, SupportUrl, TermsUrl, ConditionUrl, PrivacyUrl
// and TarselHelpUrls share this shape and differ only by name.
template <typename Name>
struct LanguageLinks
{
    static constexpr std::string_view kName = Name::kName;

    std::optional<std::string> en;
    std::optional<std::string> de;
    std::optional<std::string> fr;
    std::optional<std::string> it;

    // The link of the interface language `languageCode` ("de", ...): none when that
    // language's entry is not given or the code is not one of the four. There is no
    // fallback to another language.
    [[nodiscard]] std::optional<std::string> forLanguage(std::string_view languageCode) const
    {
        if (languageCode == "en")
            return en;
        if (languageCode == "de")
            return de;
        if (languageCode == "fr")
            return fr;
        if (languageCode == "it")
            return it;
        return std::nullopt;
    }

    static LanguageLinks fromJson(const config_json::Json& object, const std::string& path = {})
    {
        const config_json::ObjectReader read(object, path);
        LanguageLinks links;
        links.en = read.optionalString("en");
        links.de = read.optionalString("de");
        links.fr = read.optionalString("fr");
        links.it = read.optionalString("it");
        return links;
    }

    [[nodiscard]] config_json::OrderedJson toJson() const
    {
        config_json::OrderedJson object = config_json::OrderedJson::object();
        config_json::put(object, "en", en);
        config_json::put(object, "de", de);
        config_json::put(object, "fr", fr);
        config_json::put(object, "it", it);
        return object;
    }

    [[nodiscard]] std::string toString() const
    {
        return config_json::TextForm(kName).field("en", en).field("de", de).field("fr", fr).field("it", it).str();
    }

    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const LanguageLinks&) const = default;
};

namespace language_link_names {
struct ForgotPinUrl { static constexpr std::string_view kName = "ForgotPinUrl"; };
struct SupportUrl { static constexpr std::string_view kName = "SupportUrl"; };
struct TermsUrl { static constexpr std::string_view kName = "TermsUrl"; };
struct ConditionUrl { static constexpr std::string_view kName = "ConditionUrl"; };
struct PrivacyUrl { static constexpr std::string_view kName = "PrivacyUrl"; };
struct TarselHelpUrls { static constexpr std::string_view kName = "TarselHelpUrls"; };
} // namespace language_link_names

using ForgotPinUrl = LanguageLinks<language_link_names::ForgotPinUrl>;
using SupportUrl = LanguageLinks<language_link_names::SupportUrl>;
using TermsUrl = LanguageLinks<language_link_names::TermsUrl>;
using ConditionUrl = LanguageLinks<language_link_names::ConditionUrl>;
using PrivacyUrl = LanguageLinks<language_link_names::PrivacyUrl>;
using TarselHelpUrls = LanguageLinks<language_link_names::TarselHelpUrls>;

} // namespace app
