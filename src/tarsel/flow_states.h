#pragma once

#include "tarsel_data/page_config_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The states of the branded activation flow. Page states carry everything their page shows
// from the bank's page configuration, already localized and with colours resolved, so the
// pages never read the configuration. States have no equality on purpose: every state the
// holder produces reaches the host page, also one equal in content to the current one.
namespace tarsel {

using Argb = std::uint32_t;

// The configuration's colour texts, read by tarsel_data::colourFromText: "#fff" is opaque
// white, absent is transparent.
[[nodiscard]] Argb getColor(const std::optional<std::string>& text);

enum class CreditCardType { master, visa };
[[nodiscard]] std::string toString(CreditCardType type);

struct LoadingFields
{
    bool isLoading = false;
    bool showSecondaryText = false;
    std::string customLoadingText;
};

struct GetUsername : LoadingFields
{
    Argb pageBackgroundColor = 0;
    std::string title;
    Argb titleColor = 0;
    std::string description;
    Argb descriptionColor = 0;
    std::string buttonText;
    Argb buttonTextColor = 0;
    Argb buttonColor = 0;
    std::string footerText;
    std::string footerLink;
    Argb footerTextColor = 0;
    bool autofocus = false;

    [[nodiscard]] static GetUsername fromModel(const tarsel_data::UsernameModel& model, bool autofocus);
};

struct GetPin : LoadingFields
{
    Argb pageBackgroundColor = 0;
    Argb buttonColor = 0;
    std::string title;
    Argb titleColor = 0;
    std::string description;
    Argb descriptionColor = 0;
    std::string buttonText;
    Argb buttonTextColor = 0;
    Argb footerTextColor = 0;
    std::string footerText;
    std::string footerLink;
    bool autofocus = false;

    [[nodiscard]] static GetPin fromModel(const tarsel_data::PinModel& model, bool autofocus);
    [[nodiscard]] GetPin copyWith() const;
};

struct ActivateWithNoncePageState : GetPin
{
    std::string placeholder;

    [[nodiscard]] static ActivateWithNoncePageState fromModel(const tarsel_data::NonceModel& model, bool autofocus);
    [[nodiscard]] ActivateWithNoncePageState copyWith() const;
};

struct Device : LoadingFields
{
    Argb buttonColor = 0;
    std::string title;
    Argb titleColor = 0;
    std::string description;
    Argb descriptionColor = 0;
    std::string buttonText;
    Argb buttonTextColor = 0;
    std::vector<tarsel_data::TarselDeviceModel> devices;

    [[nodiscard]] static Device fromModel(const tarsel_data::DeviceModel& model,
                                          std::vector<tarsel_data::TarselDeviceModel> devices);
    [[nodiscard]] Device copyWith() const;
};

struct CardState : LoadingFields
{
    Argb pageBackgroundColor = 0;
    Argb buttonColor = 0;
    std::string title;
    Argb titleColor = 0;
    std::string description;
    Argb descriptionColor = 0;
    std::string buttonText;
    Argb buttonTextColor = 0;
    CreditCardType cardType = CreditCardType::master;

    [[nodiscard]] static CardState fromModel(const tarsel_data::CardModel& model, CreditCardType cardType);
    [[nodiscard]] CardState copyWith() const;
};

struct LetterState : LoadingFields
{
    Argb pageBackgroundColor = 0;
    Argb buttonColor = 0;
    std::string title;
    Argb titleColor = 0;
    std::string description;
    Argb descriptionColor = 0;
    std::string buttonText;
    Argb buttonTextColor = 0;

    [[nodiscard]] static LetterState fromModel(const tarsel_data::LetterModel& model);
};

struct VerifyWaitingState : LoadingFields
{
    Argb buttonColor = 0;
    std::string title;
    Argb titleColor = 0;
    std::string description;
    Argb descriptionColor = 0;
    std::string buttonText;

    [[nodiscard]] static VerifyWaitingState fromModel(const tarsel_data::VerifyWaitingModel& model);
    [[nodiscard]] VerifyWaitingState copyWith(std::optional<std::string> customLoadingText = std::nullopt) const;
};

// A popup text made by the holder itself (the server's own errors travel as JsonErrorModel).
struct CustomError
{
    std::string title;
    std::string message;
};

// A popup over a page: exactly one of the two is present.
struct PageError : LoadingFields
{
    std::optional<tarsel_data::JsonErrorModel> error;
    std::optional<CustomError> customError;
};

struct TarselInitialState : LoadingFields {};
struct GettingPages : LoadingFields {};
struct ErrorGettingPageConfig : LoadingFields {};
struct GetUsernameError : PageError {};
struct GetPinError : PageError {};
struct CardPageError : PageError {};
struct DevicePageError : PageError {};
struct NoncePageError : PageError {};
struct ActivationCodeReceived : LoadingFields
{
    std::string activationCode;
    std::string username;
};
struct PopPage : LoadingFields {};

using TarselStateVariant =
    std::variant<TarselInitialState, GettingPages, ErrorGettingPageConfig, GetUsername, GetPin, Device, CardState,
                 LetterState, VerifyWaitingState, ActivateWithNoncePageState, GetUsernameError, GetPinError,
                 CardPageError, DevicePageError, NoncePageError, ActivationCodeReceived, PopPage>;

// One state of the flow. Without equality (see above): the state holder delivers every one.
struct TarselState : TarselStateVariant
{
    using TarselStateVariant::TarselStateVariant;
    bool operator==(const TarselState&) const = delete;
};

// The loading fields of any state.
[[nodiscard]] const LoadingFields& loadingFields(const TarselState& state);

} // namespace tarsel
