#pragma once

#include "common/config_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace app {

// A link that exists once per interface language: the optional string keys "en", "de",
// "fr" and "it". The records ForgotPinUrl, SupportUrl, TermsUrl, ConditionUrl, PrivacyUrl
// and TarselHelpUrls share this shape and differ only by name.
template <typename Name>
struct LanguageLinks : common::config_json::FieldRecord<LanguageLinks<Name>>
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
        std::optional<std::string> link;
        fields([&](std::string_view language, auto member) {
            if (language == languageCode)
                link = this->*member;
        });
        return link;
    }

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("en", &LanguageLinks::en);
        visit("de", &LanguageLinks::de);
        visit("fr", &LanguageLinks::fr);
        visit("it", &LanguageLinks::it);
    }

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
