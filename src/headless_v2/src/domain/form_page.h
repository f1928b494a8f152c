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

    // Reads a page's text (UTF-8, as bodyText makes it). Never throws for any input.
    [[nodiscard]] static FormPage read(std::string_view html);
};

// The text of an answer body, as UTF-8: the bytes are decoded in the page's declared
// charset (the Content-Type header's "charset", else a <meta> declaration near the
// start of the page, else UTF-8). UTF-8 and the Latin-1 family (ISO-8859-1, US-ASCII
// and windows-1252, all read as windows-1252, as browsers do) are understood; any
// other charset is read as UTF-8. A byte sequence that is not valid in the charset
// becomes U+FFFD, so the result is always valid UTF-8 and never encoded twice. An empty
// body is a text of one character with code 0.
[[nodiscard]] std::string bodyText(std::string_view bytes,
                                   std::optional<std::string_view> contentType = std::nullopt);

// True when the error paragraph's text holds something other than white space (blanks,
// tabs, line breaks, form feeds).
[[nodiscard]] bool hasErrorText(const std::optional<std::string>& errorMsg);

} // namespace headless_v2
