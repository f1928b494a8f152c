#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webview_flow {

// The address with an international host name written in the ASCII (IDNA) form the web engine
// writes it in: "https://Bücher.example/" and its full-width or escaped spellings are
// "https://xn--bcher-kva.example/", as every page and document writes that address. The text as it
// stands where the host is ASCII (see web_address::withAsciiHost). None where the name has no ASCII
// form, or has one this cannot be sure the engine writes: a name with "ß", final "ς" or a joiner
// (engines write these either way by their version: "straße" as "strasse" or "xn--strae-oqa"), or
// with right-to-left letters or digits (the engine refuses those whose labels break the rules of
// bidirectional names, which are not checked here).
[[nodiscard]] std::optional<std::string> asciiHostAddress(std::string_view address);

} // namespace webview_flow
