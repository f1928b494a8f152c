#pragma once

#include "tarsel/flow_states.h"

#include <optional>
#include <string>
#include <string_view>

// The decisions of the flow's pages, kept apart from the widgets so they are tested
// without a display: the card-number mask and check, the device-list icon, the popup and
// spinner texts, and which footer links may be opened.
namespace tarsel {

// "########-#" for master (eight digits, "-", one digit), "#### #### #### ####" for visa.
[[nodiscard]] std::string_view cardMask(CreditCardType type);

// The field's text after typing `input` into an empty field with `mask`: each "#" takes the
// next digit, every other mask character is inserted when a digit follows it, anything
// that does not fit is dropped.
[[nodiscard]] std::string applyCardMask(std::string_view mask, std::string_view input);

// The outcome of the card page's submit: an error text, or the number to send (trimmed,
// blanks removed, the "-" of a master number kept).
struct CardCheck
{
    std::optional<std::string> error;
    std::string number;
};
[[nodiscard]] CardCheck checkCardNumber(std::string_view fieldText, CreditCardType type, const std::string& emptyText,
                                        const std::string& notValidText);

enum class DeviceIcon { card, letter, device };
// By the entry's id only: "debitCard" and "letter" have their own pictures.
[[nodiscard]] DeviceIcon deviceIcon(const std::string& id);

struct PopupTexts
{
    std::string title;
    std::string message;
};
// The holder's own texts when it made them, else the bank's record in the platform language.
[[nodiscard]] PopupTexts popupTexts(const PageError& error);

// The spinner's two lines for a loading state.
[[nodiscard]] PopupTexts spinnerTexts(const LoadingFields& state, const std::string& loadingText,
                                      const std::string& secondaryText);

// A footer link from the bank's configuration may be opened only when it is an https
// address with a host; anything else (another scheme, a relative or malformed text) is
// shown but not opened.
[[nodiscard]] bool mayOpenFooterLink(const std::string& link);

} // namespace tarsel
