#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The percent-encodings of the peers this application talks to. They differ on purpose in the
// characters they leave alone and in the blank, so each keeps its own name.
namespace web_address {

// Every byte other than the unreserved ones (A-Z a-z 0-9 - . _ ~) becomes %XX.
[[nodiscard]] std::string percentEncode(std::string_view value);
// As a script's encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes %XX.
[[nodiscard]] std::string encodeUriComponent(std::string_view value);
// As the application/x-www-form-urlencoded serializer: ASCII letters, digits and "-._*"
// unchanged, a blank as "+", every other byte as %XX.
[[nodiscard]] std::string formEncode(std::string_view value);

// The value of one hexadecimal digit (either case), or -1 for any other character.
[[nodiscard]] int hexValue(char c);

// The bytes of a base64url text (RFC 4648 section 5; the standard alphabet's "+" and "/" are
// read as well). Reading ends at the first "=", the padding; a last group of a single
// character holds no whole byte and adds nothing. None when a character before the padding
// is in neither alphabet. Readers that want more (padding only at the end, no lone last
// character) check it themselves.
[[nodiscard]] std::optional<std::string> decodeBase64Url(std::string_view text);

// Strict: none when a "%" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view value, bool plusIsSpace);
// Lenient: a "%" not followed by two hex digits stays as it is.
[[nodiscard]] std::string percentDecodeLenient(std::string_view value, bool plusIsSpace);
// Percent escapes and "+" decoded; a bad escape raises common::FormatException.
[[nodiscard]] std::string queryDecode(std::string_view text);

// "a=1&b=%20x" -> {"a": "1", "b": " x"}; "+" is a space; a repeated name keeps its first value;
// a pair whose percent-encoding is broken is left out.
[[nodiscard]] std::map<std::string, std::string> parseQuery(std::string_view query);
// The first value of `name` in `query` (without "?"), decoded leniently with "+" as a blank;
// a name without "=" has the empty value.
[[nodiscard]] std::optional<std::string> queryValue(std::string_view query, std::string_view name);

// Replaces every occurrence of each placeholder by its value, percent-encoded. Values are not
// searched again, so a value holding a placeholder stays as it is.
[[nodiscard]] std::string fillUrlTemplate(std::string_view urlTemplate,
                                          const std::vector<std::pair<std::string, std::string>>& values);

} // namespace web_address
