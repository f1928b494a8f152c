#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace headless_v2 {

// What the flow takes from one identity-server page. Each value is that of the first
// matching element below the page's <body>; nothing when there is no such element (or
// no body at all).
struct FormPage
{
    std::optional<std::string> postUrl;     // "action" of the first form
    std::optional<std::string> jsonInput;   // "value" of the input with id "jsonInput"
    std::optional<std::string> accessToken; // "value" of the input named "access_token"
    std::optional<std::string> authCode;    // "value" of the input named "code"
    std::optional<std::string> errorMsg;    // text of the paragraph with id "error-msg"

    // Reads a page's text (UTF-8; see bodyText). Never throws for any input.
    [[nodiscard]] static FormPage read(std::string_view html);
};

// The text of an answer body: each byte is one character of that code (so a byte above
// 127 becomes that Latin-1 character, here written as UTF-8); an empty body is a text
// of one character with code 0.
[[nodiscard]] std::string bodyText(std::string_view bytes);

// True when the error paragraph's text holds something other than space characters.
[[nodiscard]] bool hasErrorText(const std::optional<std::string>& errorMsg);

} // namespace headless_v2
