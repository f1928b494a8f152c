/*
 * Converts text to and from percent-encoding, decodes base64url, and builds on this to read query
 * strings and fill address templates. The encoders share encode() and differ only in the
 * characters they keep and in how they write a blank. The decoders share decode(), which either
 * refuses a broken escape or leaves it in place. parseQuery() uses the strict form and
 * queryValue() the lenient one, so a damaged pair can be dropped by the first and returned by the
 * second.
 */
#include "web_address/encoding.h"

#include "common/errors.h"

#include <cstdint>

namespace web_address {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters and digits stay, as do the bytes of `keep`; a blank becomes "+" when asked.
std::string encode(std::string_view value, std::string_view keep, bool spaceAsPlus)
{
    std::string out;
    // The worst case: every byte becomes three characters.
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c) || keep.find(ch) != std::string_view::npos) {
            out += ch;
        } else if (ch == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            // The high half of the byte comes first: "/" is 0x2F and gives "%2F". `c` has to be
            // unsigned, as a negative value would index outside kHex.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

enum class BadEscape { refuse, keep };

// Decodes `value`; false when a bad escape is met and `bad` is refuse (`out` is then partial).
bool decode(std::string_view value, bool plusIsSpace, BadEscape bad, std::string& out, std::size_t& badAt)
{
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '%') {
            // The bounds test guards the two reads after it: at i = 0, "%41" with its 3 characters
            // passes and "%4" does not.
            const bool complete = i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0;
            if (complete) {
                out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
                // This stops on the second digit, and the loop's ++i steps past it. The decoded
                // byte is not examined again, so "%2B" stays a plus sign and "%2541" gives "%41".
                i += 2;
                continue;
            }
            if (bad == BadEscape::refuse) {
                badAt = i;
                return false;
            }
            // Only the "%" is copied; the characters after it go through the loop as usual.
            out += c;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> decodeBase64Url(std::string_view text)
{
    text = text.substr(0, text.find('='));
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-' || c == '+')
            value = 62;
        else if (c == '_' || c == '/')
            value = 63;
        else
            return std::nullopt;
        // Each character adds six bits at the low end, and a byte is taken once eight are waiting.
        // For "TQ", 19 and 16 make 1232 in 12 bits; shifted right by 4 that is 77, "M", and the
        // four bits left over are dropped. Bits already used stay above `bits` and are masked off.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFFu));
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentEncode(std::string_view value)
{
    return encode(value, "-._~", false);
}

std::string encodeUriComponent(std::string_view value)
{
    return encode(value, "-_.!~*'()", false);
}

std::string formEncode(std::string_view value)
{
    // "a b~" gives "a+b%7E" here, but "a%20b~" from percentEncode().
    return encode(value, "-._*", true);
}

std::optional<std::string> percentDecode(std::string_view value, bool plusIsSpace)
{
    std::string out;
    std::size_t badAt = 0;
    // The partial `out` is discarded, so a caller gets the whole text or nothing.
    if (!decode(value, plusIsSpace, BadEscape::refuse, out, badAt))
        return std::nullopt;
    return out;
}

std::string percentDecodeLenient(std::string_view value, bool plusIsSpace)
{
    std::string out;
    std::size_t badAt = 0;
    // With BadEscape::keep, decode() always returns true, so its result needs no check.
    decode(value, plusIsSpace, BadEscape::keep, out, badAt);
    return out;
}

std::string queryDecode(std::string_view text)
{
    std::string out;
    std::size_t badAt = 0;
    // The exception carries the offset of the offending "%" within `text`.
    if (!decode(text, true, BadEscape::refuse, out, badAt))
        throw common::FormatException("Invalid percent escape", static_cast<int64_t>(badAt));
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query)
{
    std::map<std::string, std::string> parameters;
    std::size_t start = 0;
    // After a trailing "&", `start` equals the size, which is still valid for substr() and yields
    // an empty pair. The next step puts it past the size and ends the loop.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            // The pair is split before it is decoded, so "%26" and "%3D" inside a name or value do
            // not act as separators.
            const auto name = percentDecode(pair.substr(0, equals), true);
            const auto value = equals == std::string_view::npos ? std::optional<std::string>(std::string())
                                                                : percentDecode(pair.substr(equals + 1), true);
            if (name && value && !name->empty())
                parameters.emplace(*name, *value);
        }
        start = end + 1;
    }
    return parameters;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    std::string_view rest = query;
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const std::size_t equals = pair.find('=');
        // Names are compared after decoding, so "a%20b" and "a+b" both match "a b". The test for
        // an empty pair keeps "&&" from matching an empty `name`.
        if (!pair.empty() && percentDecodeLenient(pair.substr(0, equals), true) == name)
            return equals == std::string_view::npos ? std::string()
                                                    : percentDecodeLenient(pair.substr(equals + 1), true);
        if (amp == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

std::string fillUrlTemplate(std::string_view urlTemplate,
                            const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < urlTemplate.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            // An empty placeholder would match without advancing `i`, and the loop would never
            // end. The first matching entry wins, so where one placeholder begins with another,
            // the longer has to come earlier in `values`.
            if (!placeholder.empty() && urlTemplate.substr(i, placeholder.size()) == placeholder) {
                out += percentEncode(value);
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.push_back(urlTemplate[i++]);
    }
    return out;
}

} // namespace web_address
