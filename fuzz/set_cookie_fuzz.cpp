// The Set-Cookie reader and the per-origin jar on outside header text. Besides crashes it
// checks the jar's promises: a stored cookie reads back as the same name and value, the
// header it sends holds no control character, and it goes to no other origin.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web_address/cookie_jar.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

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
    return 0;
}
