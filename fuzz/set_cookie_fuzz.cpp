// The Set-Cookie reader and the per-origin jar on outside header text. Besides crashes it
// checks the jar's promises: a stored cookie reads back as the same name and value, the
// header it sends holds no control character, and it goes to no other origin. The input's
// lines, stored one a second, must also leave the jar as a plain list kept by the same
// rules would (at most CookieJar::kMostPerOrigin cookies, expired ones going first, then
// the oldest).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "web_address/cookie_jar.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The jar's rules on one origin, written the slow and obvious way.
class ModelJar
{
public:
    void store(std::string_view text, web_address::CookieTime now)
    {
        auto cookie = web_address::parseSetCookie(text, now);
        if (!cookie)
            return;
        const auto known = std::find_if(m_cookies.begin(), m_cookies.end(),
                                        [&](const web_address::SetCookie& kept) { return kept.name == cookie->name; });
        if (cookie->remove) {
            if (known != m_cookies.end())
                m_cookies.erase(known);
        } else if (known != m_cookies.end()) {
            *known = std::move(*cookie);
        } else {
            if (m_cookies.size() >= web_address::CookieJar::kMostPerOrigin)
                std::erase_if(m_cookies, [&](const auto& kept) { return kept.expires && *kept.expires <= now; });
            if (m_cookies.size() >= web_address::CookieJar::kMostPerOrigin)
                m_cookies.erase(m_cookies.begin());
            m_cookies.push_back(std::move(*cookie));
        }
    }

    [[nodiscard]] std::string header(web_address::CookieTime now) const
    {
        std::string text;
        for (const auto& cookie : m_cookies) {
            if (!cookie.expires || *cookie.expires > now)
                text += (text.empty() ? "" : "; ") + cookie.name + "=" + cookie.value;
        }
        return text;
    }

private:
    std::vector<web_address::SetCookie> m_cookies; // oldest first
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const web_address::CookieTime now{std::chrono::seconds(1'800'000'000)};

    (void)web_address::parseCookieDate(text);
    const auto cookie = web_address::parseSetCookie(text, now);
    if (cookie) {
        const auto again = web_address::parseSetCookie(cookie->name + "=" + cookie->value, now);
        check(again && again->name == cookie->name && again->value == cookie->value && !again->remove);
        check(!cookie->expires || *cookie->expires > now);
    }

    static const auto home = web_address::parseWebAddress("https://id.example/login");
    static const auto other = web_address::parseWebAddress("https://id.example:8443/login");
    web_address::CookieJar jar;
    jar.store(*home, text, now);
    const std::string header = jar.header(*home, now);
    check(std::none_of(header.begin(), header.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }));
    check(header.empty() == (!cookie || cookie->remove));
    check(jar.header(*other, now).empty());

    web_address::CookieJar lines;
    ModelJar model;
    auto at = now;
    for (std::size_t start = 0; start < text.size(); at += std::chrono::seconds(1)) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.store(*home, text.substr(start, end - start), at);
        model.store(text.substr(start, end - start), at);
        start = end + 1;
    }
    for (const auto when : {now, at, at + std::chrono::hours(1)})
        check(lines.header(*home, when) == model.header(when));
    return 0;
}
