/*
 * Turns card input, device ids, popup data and footer links into what the pages show or send, with
 * plain functions that keep no state between calls. A card number passes through two steps that
 * must agree: the mask shapes the typed text, and the submit check expects the length and
 * separators that a filled mask has. The remaining functions pick a picture, a text or a yes or no
 * from their arguments alone.
 */
#include "tarsel/page_rules.h"

#include "common/errors.h"
#include "web_address/url.h"

#include <algorithm>
#include <cctype>

namespace tarsel {

std::string_view cardMask(CreditCardType type)
{
    return type == CreditCardType::master ? "########-#" : "#### #### #### ####";
}

std::string applyCardMask(std::string_view mask, std::string_view input)
{
    std::string text;
    std::size_t at = 0; // position in the mask
    for (const char c : input) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            continue; // separators are the mask's to insert
        // Separators wait for the digit after them: with the master mask "12345678" stays as it
        // is, while "123456789" becomes "12345678-9".
        while (at < mask.size() && mask[at] != '#')
            text += mask[at++];
        if (at >= mask.size())
            break;
        text += c;
        ++at;
    }
    return text;
}

CardCheck checkCardNumber(std::string_view fieldText, CreditCardType type, const std::string& emptyText,
                          const std::string& notValidText)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!fieldText.empty() && blank(fieldText.front()))
        fieldText.remove_prefix(1);
    while (!fieldText.empty() && blank(fieldText.back()))
        fieldText.remove_suffix(1);
    if (fieldText.empty())
        return {emptyText, {}};
    // Lengths of the filled masks: 8 digits, the dash and 1 digit make 10; 16 digits and 3 blanks
    // make 19.
    const std::size_t length = type == CreditCardType::master ? 10 : 19;
    if (fieldText.size() != length)
        return {notValidText, {}};
    if (type == CreditCardType::master && fieldText[8] != '-')
        return {notValidText, {}};
    std::string number;
    std::copy_if(fieldText.begin(), fieldText.end(), std::back_inserter(number), [](char c) { return c != ' '; });
    return {std::nullopt, number};
}

DeviceIcon deviceIcon(const std::string& id)
{
    if (id == "debitCard")
        return DeviceIcon::card;
    if (id == "letter")
        return DeviceIcon::letter;
    return DeviceIcon::device;
}

PopupTexts popupTexts(const PageError& error)
{
    if (error.customError)
        return {error.customError->title, error.customError->message};
    if (error.error)
        return {tarsel_data::desktopText(error.error->errorTitle), tarsel_data::desktopText(error.error->errorMsg)};
    return {};
}

PopupTexts spinnerTexts(const LoadingFields& state, const std::string& loadingText, const std::string& secondaryText)
{
    return {state.customLoadingText.empty() ? loadingText : state.customLoadingText,
            state.showSecondaryText ? secondaryText : std::string()};
}

bool mayOpenFooterLink(const std::string& link)
{
    // A link that makes the parser throw a common::Exception counts as one not to open, so the
    // page needs no handling of its own.
    try {
        const web_address::Url url = web_address::Url::parse(link);
        return url.scheme == "https" && !url.host().empty();
    } catch (const common::Exception&) {
        return false;
    }
}

} // namespace tarsel
