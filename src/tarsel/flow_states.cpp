#include "tarsel/flow_states.h"

#include <cctype>
#include <cstdint>

namespace tarsel {
namespace {

using tarsel_data::desktopText;

// An integer literal as the platform's integer parser reads it: white space around, an
// optional sign, then decimal digits (within 64 bits) or "0x" and up to 16 hexadecimal
// digits (taken as a two's-complement 64-bit value).
std::optional<std::uint64_t> parseIntegerLiteral(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        if (text.size() > 16)
            return std::nullopt;
        for (const char c : text) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            value = (value << 4) | static_cast<std::uint64_t>(digit);
        }
    } else {
        for (const char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            const std::uint64_t limit = negative ? (1ULL << 63) : ((1ULL << 63) - 1);
            if (value > (limit - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return negative ? (~value + 1) : value;
}

template <typename Model>
const tarsel_data::FormDisplayButtonModel* firstButton(const Model& model)
{
    if (!model.formDisplayButtons || model.formDisplayButtons->empty())
        return nullptr;
    return &model.formDisplayButtons->front();
}

template <typename State, typename Model>
void fillButton(State& state, const Model& model)
{
    const auto* button = firstButton(model);
    state.buttonText = button ? desktopText(button->btnText) : std::string();
    state.buttonTextColor = getColor(button ? button->btnTextClr : std::nullopt);
    state.buttonColor = getColor(button ? button->btnEnabledBgClr : std::nullopt);
}

template <typename State, typename Model>
void fillTexts(State& state, const Model& model)
{
    state.title = desktopText(model.formDisplayTitle);
    state.titleColor = getColor(model.formDisplayTitleClr);
    state.description = desktopText(model.formDescription);
    state.descriptionColor = getColor(model.formDescriptionClr);
}

template <typename State, typename Model>
void fillFooter(State& state, const Model& model)
{
    state.footerText = desktopText(model.footerTxt);
    state.footerLink = desktopText(model.footerLink);
    state.footerTextColor = getColor(model.footerTxtClr);
}

} // namespace

Argb getColor(const std::optional<std::string>& text)
{
    if (!text)
        return 0x00000000;
    if (*text == "#333")
        return 0xFF333333;
    std::string literal;
    for (const char c : *text) {
        if (c == '#')
            literal += "0xFF";
        else
            literal += c;
    }
    const std::optional<std::uint64_t> value = parseIntegerLiteral(literal);
    if (!value)
        return 0xFF000000;
    return static_cast<Argb>(*value & 0xFFFFFFFFULL);
}

std::string toString(CreditCardType type)
{
    return type == CreditCardType::visa ? "CreditCardType.visa" : "CreditCardType.master";
}

GetUsername GetUsername::fromModel(const tarsel_data::UsernameModel& model, bool autofocus)
{
    GetUsername state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    fillFooter(state, model);
    state.autofocus = autofocus;
    return state;
}

GetPin GetPin::fromModel(const tarsel_data::PinModel& model, bool autofocus)
{
    GetPin state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    fillFooter(state, model);
    state.autofocus = autofocus;
    return state;
}

GetPin GetPin::copyWith() const
{
    GetPin copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = true;
    copy.customLoadingText.clear();
    copy.autofocus = false;
    return copy;
}

ActivateWithNoncePageState ActivateWithNoncePageState::fromModel(const tarsel_data::NonceModel& model, bool autofocus)
{
    ActivateWithNoncePageState state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    fillFooter(state, model);
    state.autofocus = autofocus;
    const bool hasInput = model.formInputs && !model.formInputs->empty();
    state.placeholder = hasInput ? desktopText(model.formInputs->front().placeholderTxt) : std::string();
    return state;
}

ActivateWithNoncePageState ActivateWithNoncePageState::copyWith() const
{
    ActivateWithNoncePageState copy = *this;
    copy.isLoading = true;
    copy.customLoadingText.clear();
    return copy;
}

Device Device::fromModel(const tarsel_data::DeviceModel& model, std::vector<tarsel_data::TarselDeviceModel> devices)
{
    Device state;
    fillTexts(state, model);
    const auto* button = firstButton(model);
    state.buttonText = button ? desktopText(button->btnText) : std::string();
    state.buttonTextColor = getColor(button ? button->btnTextClr : std::nullopt);
    state.buttonColor = getColor(button ? button->btnEnabledBgClr : std::nullopt);
    state.devices = std::move(devices);
    return state;
}

Device Device::copyWith() const
{
    Device copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = false;
    copy.customLoadingText.clear();
    return copy;
}

CardState CardState::fromModel(const tarsel_data::CardModel& model, CreditCardType cardType)
{
    CardState state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    state.cardType = cardType;
    return state;
}

CardState CardState::copyWith() const
{
    CardState copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = false;
    copy.customLoadingText.clear();
    return copy;
}

LetterState LetterState::fromModel(const tarsel_data::LetterModel& model)
{
    LetterState state;
    state.pageBackgroundColor = getColor(model.pageBgClr);
    fillTexts(state, model);
    fillButton(state, model);
    return state;
}

VerifyWaitingState VerifyWaitingState::fromModel(const tarsel_data::VerifyWaitingModel& model)
{
    VerifyWaitingState state;
    fillTexts(state, model);
    const auto* button = firstButton(model);
    state.buttonText = button ? desktopText(button->btnText) : std::string();
    state.buttonColor = getColor(button ? button->btnEnabledBgClr : std::nullopt);
    return state;
}

VerifyWaitingState VerifyWaitingState::copyWith(std::optional<std::string> customLoadingText) const
{
    VerifyWaitingState copy = *this;
    copy.isLoading = true;
    copy.showSecondaryText = false;
    if (customLoadingText)
        copy.customLoadingText = std::move(*customLoadingText);
    return copy;
}

const LoadingFields& loadingFields(const TarselState& state)
{
    return std::visit([](const auto& s) -> const LoadingFields& { return s; }, state);
}

} // namespace tarsel
