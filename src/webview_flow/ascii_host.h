#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webview_flow {

// The address with an international host name written in the ASCII (IDNA) form the web engine
// writes it in: "https://Bücher.example/" and its full-width or escaped spellings are
// "https://xn--bcher-kva.example/", as every page and document writes that address. The text as it
// stands where the host is ASCII (see web_address::withAsciiHost). The name is judged as the engine
// reads it: without the code points its mapping drops (a soft hyphen, a zero width space, a
// variation selector), so "x<soft hyphen>n--ü" is an "xn--" label here too. None where the name has no ASCII
// form, or has one this cannot be sure the engine writes: a name with "ß", final "ς" or a joiner
// (engines write these either way by their version: "straße" as "strasse" or "xn--strae-oqa"), or
// with right-to-left letters or digits, as written or as mapped ("ℵ" is read as Hebrew "א"; the
// engine refuses those whose labels break the rules of bidirectional names, which are not checked
// here), a label that begins with a combining mark, an "xn--" label written beside a label beyond
// ASCII that is not the one form of its name (the engine refuses it), an "xn--" label that holds
// a character beyond ASCII itself, in any spelling (the engine refuses it too), or a character
// newer than Qt's tables.
[[nodiscard]] std::optional<std::string> asciiHostAddress(std::string_view address);

// Qt shows a host under some top-level names (".de", ".com", not ".test") in Unicode, decoding
// its "xn--" labels more leniently than the engine does: the engine's "xn--bcher-kv.de", a name of
// its own, would be handed on as "bücher.de", which is "xn--bcher-kva.de". From this call on, every
// address Qt reads keeps its host in the ASCII form it is written in, so each address the engine
// hands the application names the host the engine asks for. Process-wide: called on the main
// thread before the first page (FlowWebPage, the reading of the configured redirect address).
void keepHostsAsWritten();

// True where the address, written as the engine writes it (the ASCII form asciiHostAddress gives,
// read by web_address::resourceAddress), is handed to the application by Qt as the same resource:
// false where Qt reads that writing as no address ("xn--abc-", a label over 63 octets, a leading or
// trailing hyphen) or as another one. Such an address is never recognised where the engine goes.
[[nodiscard]] bool handedOnAsWritten(std::string_view asciiAddress);

} // namespace webview_flow
