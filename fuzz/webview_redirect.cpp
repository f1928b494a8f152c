// The web-view flow's readers of outside text: page and redirect addresses, their query and
// fragment parameters, the token payload a redirect carries, and the configured addresses
// that become the origins a document is judged by (an international host name written in its
// ASCII form first, by Qt's tables, and each "xn--" label of it read back).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "web_address/encoding.h"
#include "web_address/web_address.h"
#include "webview_flow/ascii_host.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow/core/script_handlers.h"

namespace {

bool startsEscape(std::string_view text, std::size_t at)
{
    return at + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[at + 1]))
        && std::isxdigit(static_cast<unsigned char>(text[at + 2]));
}

// The document's reading of the path the engine wrote (the script of WebEngineController), step
// by step as it is written there, with the characters the application hands it.
std::string documentPath(std::string_view path)
{
    static const std::string escaped = web_address::pathEscapedCharacters();
    static const std::string decoded = web_address::pathDecodedCharacters();
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string written;
    std::ptrdiff_t last = -1; // the last "%" written that starts no escape
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == '%' && startsEscape(path, i)) {
            const auto byte = static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
            if (decoded.find(byte) != std::string::npos) {
                written.push_back(byte);
                if (last >= 0 && written.size() - static_cast<std::size_t>(last) <= 3) {
                    const std::string after = written.substr(static_cast<std::size_t>(last + 1))
                        + std::string(path.substr(std::min(i + 3, path.size()), 1));
                    if (isHex(after[0]) && isHex(after[1])) {
                        written.insert(static_cast<std::size_t>(last + 1), "25");
                        last = -1;
                    }
                }
            } else {
                written.append(path.substr(i, 3));
            }
            i += 2;
        } else if (c == '%') {
            last = static_cast<std::ptrdiff_t>(written.size());
            written.push_back('%');
        } else if (escaped.find(static_cast<char>(c)) != std::string::npos) {
            written += {'%', kHex[c >> 4], kHex[c & 0xF]};
        } else {
            written.push_back(static_cast<char>(c));
        }
    }
    bool lone = false;
    for (std::size_t i = 0; i < written.size(); ++i)
        lone = lone || (written[i] == '%' && !startsEscape(written, i));
    std::string out;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '%') {
            out.push_back(written[i]);
        } else if (lone) {
            out += "%25";
        } else {
            for (const char c : written.substr(i, 3))
                out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            i += 2;
        }
    }
    return out;
}

// A path as the engine hands it to a document: ASCII from its "/", with no query, fragment,
// backslash or dot segment ("." and "..", escaped or not), which the engine resolves first.
bool asTheEngineHandsIt(std::string_view path)
{
    if (path.empty() || path.front() != '/'
        || std::any_of(path.begin(), path.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '?' || c == '#' || c == '\\'; }))
        return false;
    for (std::size_t start = 1; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string segment;
        for (const char c : path.substr(start, end - start))
            segment.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        for (const char* dots : {".", "..", "%2e", ".%2e", "%2e.", "%2e%2e"})
            if (segment == dots)
                return false;
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const web_address::OriginPolicy policy({"https://id.example.com/"});
    (void)policy.allows(text);
    (void)webview_flow::isRedirectAddress(text, "https://id.example.com/OpenIdRedirectUri");
    (void)web_address::addressForLog(text);
    if (const auto parameters = webview_flow::readRedirectParameters(text))
        (void)webview_flow::readTokenIdentity(parameters->accessToken);
    (void)webview_flow::readTokenIdentity(text);
    // the literal handed to the page must always read back as the same text's JSON form
    (void)nlohmann::json::parse(webview_flow::jsonStringLiteral(text));
    (void)web_address::fillUrlTemplate(text, {{"{otp}", std::string(text)}});
    // a configured address becomes the origins a document's own location.origin is compared
    // with: each must be trusted by the policy made of the same configuration
    const std::vector<std::string> configured{std::string(text)};
    const web_address::OriginPolicy own(configured);
    for (const auto& origin : webview_flow::documentOrigins(configured))
        if (!own.allows(origin + "/"))
            __builtin_trap();
    (void)webview_flow::scriptForOrigins(text, webview_flow::documentOrigins(configured));

    // The redirect address is judged by one reading on both sides: the document compares the
    // origin and path the browser wrote with the redirect's documentOrigins() and path, the page
    // calls isRedirectAddress. Whatever the text, both must agree, as a configured redirect
    // address and as an address a page navigates to.
    static const char* const kRedirect = "https://id.example.com/OpenIdRedirectUri";
    static const auto redirect = web_address::resourceAddress(kRedirect);
    const auto given = web_address::resourceAddress(text);
    if (given) {
        const auto origins = redirect->documentOrigins();
        const std::string written = given->documentOrigins()[given->closingDot ? 1 : 0];
        const bool documentSays =
            std::find(origins.begin(), origins.end(), written) != origins.end() && given->path == redirect->path;
        if (documentSays != webview_flow::isRedirectAddress(text, kRedirect))
            __builtin_trap();
        // every origin the document is handed, with the path, is the address itself
        for (const auto& origin : given->documentOrigins())
            if (!webview_flow::isRedirectAddress(origin + given->path + "#code=c", text))
                __builtin_trap();
        if (web_address::canonicalPath(given->path) != given->path)
            __builtin_trap();
        // an address the engine opens is handed on without an escaped NUL, which it would refuse
        if (given->opens && given->path.find("%00") != std::string::npos)
            __builtin_trap();
        // the path Qt hands the page reads the same in the document
        if (documentPath(given->path) != given->path)
            __builtin_trap();
    } else if (webview_flow::isRedirectAddress(text, text)) {
        __builtin_trap();
    }
    // The document reads the path the engine wrote by the rule the page reads it: as a path
    // handed to the document, the text reads the same in both.
    if (asTheEngineHandsIt(text) && documentPath(text) != web_address::canonicalPath(text))
        __builtin_trap();
    // An international host is written in the form handed for it and read so, the rest of the
    // address read as before; an address resourceAddress reads (an ASCII host) stays as it stands,
    // and so does one written once. The form handed here depends on the name, to reach the
    // names that have none and those that are no plain host.
    const auto toAscii = [](std::string_view host) -> std::optional<std::string> {
        if (host.find('z') != std::string_view::npos)
            return std::nullopt;
        if (host.find('y') != std::string_view::npos)
            return "a:1/b";
        return "xn--fuzz.example";
    };
    const auto written = web_address::withAsciiHost(text, toAscii);
    if (given && written != std::string(text))
        __builtin_trap();
    if (written && *written != text) {
        if (web_address::withAsciiHost(*written, toAscii) != written)
            __builtin_trap();
        const auto read = web_address::resourceAddress(*written);
        if (read && read->host != "xn--fuzz.example")
            __builtin_trap();
        // the same address with another name reads the same but for its host
        const auto other = web_address::resourceAddress(*web_address::withAsciiHost(
            text, [](std::string_view) -> std::optional<std::string> { return "other.example"; }));
        if (read.has_value() != other.has_value()
            || (read && (read->scheme != other->scheme || read->port != other->port || read->path != other->path
                         || read->opens != other->opens)))
            __builtin_trap();
    }
    // The configured redirect address as the application reads it at start (Qt's tables): its
    // ASCII form reads as itself, holds ASCII only, and where Qt hands the engine's writing of it
    // on as the same address, it is recognised there.
    if (const auto configured = webview_flow::asciiHostAddress(text)) {
        if (webview_flow::asciiHostAddress(*configured) != configured)
            __builtin_trap();
        const auto read = web_address::resourceAddress(*configured);
        if (read && std::any_of(read->host.begin(), read->host.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            __builtin_trap();
        if (webview_flow::handedOnAsWritten(*configured) && !webview_flow::isRedirectAddress(*configured, *configured))
            __builtin_trap();
    }
    // what the policy trusts is the same origin here
    if (const auto parsed = web_address::parseWebAddress(text))
        if (!given || given->scheme != parsed->scheme || given->host != parsed->host || given->port != parsed->port)
            __builtin_trap();
    return 0;
}
