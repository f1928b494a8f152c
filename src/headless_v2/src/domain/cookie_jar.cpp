/*
 * Keeps a flow's cookies as a list of pairs and writes them out as one header value. update cuts a
 * set-cookie value at its first semicolon; set then stores the piece, or drops it silently when it
 * breaks a rule, so header can join what is stored without further checks.
 */
#include "headless_v2/src/domain/cookie_jar.h"

#include <algorithm>

namespace headless_v2 {
namespace {

std::string_view trimBlanks(std::string_view text)
{
    const auto notBlank = [](char c) { return c != ' ' && c != '\t'; };
    const auto begin = std::find_if(text.begin(), text.end(), notBlank);
    // For text of blanks alone, begin ends up at the end and end at the start, so the comparison
    // below gives an empty view and begin is not dereferenced.
    const auto end = std::find_if(text.rbegin(), text.rend(), notBlank).base();
    return begin < end ? std::string_view(&*begin, static_cast<std::size_t>(end - begin)) : std::string_view();
}

// Control characters and separators would let a value change the cookie header's shape.
bool safeForHeader(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == ';';
    });
}

} // namespace

void CookieJar::update(std::string_view setCookie)
{
    set(setCookie.substr(0, setCookie.find(';')));
}

void CookieJar::set(std::string_view piece)
{
    if (piece.empty())
        return;
    // exactly one "=": a value holding "=" is not taken (the cookie rule of the server pages)
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos)
        return;
    const std::string_view name = trimBlanks(piece.substr(0, equals));
    // The value keeps its blanks and may be empty: "a=" stores an empty value for a and does not
    // remove it.
    const std::string_view value = piece.substr(equals + 1);
    if (name.empty() || name == "path" || name == "expires")
        return;
    if (!safeForHeader(name) || !safeForHeader(value))
        return;
    // A known cookie is changed in place, so it keeps its position in header().
    const auto known = std::find_if(m_cookies.begin(), m_cookies.end(),
                                    [&](const auto& cookie) { return cookie.first == name; });
    if (known != m_cookies.end())
        known->second = std::string(value);
    else
        m_cookies.emplace_back(std::string(name), std::string(value));
}

std::string CookieJar::header() const
{
    std::string text;
    for (const auto& [name, value] : m_cookies) {
        if (!text.empty())
            text += ';';
        text += name + "=" + value;
    }
    return text;
}

} // namespace headless_v2
