/*
 * Prepares and checks plain values for the web login: the request language and headers, whether an
 * address belongs to the start address's server, and the activation code in the final redirect.
 * The functions share no state and send nothing themselves. A malformed token raises
 * common::FormatException, whereas a redirect with another number of pieces or a token without the
 * claim gives an absent result.
 */
#include "tarsel_data/login_requests.h"

#include "common/errors.h"
#include "tarsel_data/json_record.h"
#include "tarsel_data/page_config_model.h"
#include "web_address/encoding.h"
#include "web_address/web_address.h"

namespace tarsel_data::login {
std::string requestLanguage(std::string_view localeName)
{
    return std::string(languageOfLocale(localeName));
}

std::vector<std::pair<std::string, std::string>> headers(HeaderSet set, const std::string& cookie,
                                                         std::string_view language)
{
    if (set == HeaderSet::a)
        return {{"user-agent", std::string(kUserAgent)}, {"accept-language", std::string(language)}};
    std::vector<std::pair<std::string, std::string>> list{
        {"content-type", std::string(kContentType)},
        {"accept", std::string(kAccept)},
        {"user-agent", std::string(kUserAgent)},
        {"cookie", cookie},
    };
    if (set == HeaderSet::c)
        list.emplace_back("accept-language", std::string(language));
    return list;
}

bool isBankServer(std::string_view target, std::string_view start)
{
    // An address that does not parse gives false, so an unreadable target or start never counts as
    // the bank's server.
    const auto to = web_address::parseWebAddress(target);
    const auto home = web_address::parseWebAddress(start);
    return to && home && to->sameOrigin(*home) && web_address::isAllowedTransport(*to);
}

std::optional<std::string> activationCodeFromLocation(std::string_view location)
{
    constexpr std::string_view kMarker = "access_token=";
    const std::size_t marker = location.find(kMarker);
    if (marker == std::string_view::npos)
        throw common::FormatException("No access token in the redirect");
    std::string_view rest = location.substr(marker + kMarker.size());
    rest = rest.substr(0, rest.find(kMarker)); // the second piece of a split at the marker
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t amp = rest.find('&');
        pieces.push_back(rest.substr(0, amp));
        if (amp == std::string_view::npos)
            break;
        rest = rest.substr(amp + 1);
    }
    // "T&a=1&b=2" gives three pieces and goes on; "T" or "T&a=1" returns here, before the token
    // itself is looked at.
    if (pieces.size() != 3)
        return std::nullopt;
    const std::string_view token = pieces[0];
    const std::size_t firstDot = token.find('.');
    // Without a first dot, npos is carried over, so the one test below rejects tokens with fewer
    // than two dots as well as those with more.
    const std::size_t secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
        throw common::FormatException("Invalid token");
    // the lenient reading: the payload ends at its first "=", a lone last character adds nothing
    const auto decoded = web_address::decodeBase64Url(token.substr(firstDot + 1, secondDot - firstDot - 1));
    if (!decoded)
        throw common::FormatException("Invalid token encoding");
    const std::string& payload = *decoded;
    Json claims;
    try {
        // checkUtf8 raises FormatException itself and bypasses the handler below, which only
        // translates the JSON library's errors.
        checkUtf8(payload);
        claims = Json::parse(payload);
    } catch (const Json::exception&) {
        throw common::FormatException("Invalid token payload");
    }
    if (!claims.is_object())
        throw common::FormatException("Invalid token payload");
    const auto code = claims.find("activation_code");
    if (code == claims.end() || code->is_null())
        return std::nullopt;
    if (!code->is_string())
        throw common::FormatException("The activation code is not a text");
    return code->get<std::string>();
}

void wipe(std::string& secret) noexcept
{
    // Stores through a volatile pointer are carried out, whereas plain stores to memory about to
    // be dropped could be optimized away. The loop needs the size, so clear() comes last.
    volatile char* data = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        data[i] = 0;
    secret.clear();
}

} // namespace tarsel_data::login
