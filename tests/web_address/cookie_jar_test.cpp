/*
 * Checks how a Set-Cookie header is read into a cookie, and how a jar keeps cookies per origin and
 * writes them back as one request header. The time is passed into each call, so expiry is exact to
 * the second and later moments are made by adding seconds to one fixed instant. Jar tests put
 * cookies in through store and compare the text from header, so the expected strings also fix the
 * order of the cookies.
 */
#include <gtest/gtest.h>

#include "web_address/cookie_jar.h"

namespace web_address {
namespace {

using namespace std::chrono;

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr CookieTime kNow{seconds(784111777)};

// Takes the value without a check, so the text must be an address that parseWebAddress accepts; an
// empty optional here would be undefined behaviour, not a failed test.
WebAddress at(const char* text)
{
    return *parseWebAddress(text);
}

TEST(SetCookieTest, ReadsNameValueAndLife)
{
    struct Case
    {
        const char* header;
        const char* name;
        const char* value;
        std::optional<long long> lifeSeconds; // none: a session cookie
        bool remove;
    };
    // The first pair is the cookie even when its name is that of an attribute, as in the "path=/"
    // row. Expires becomes a life counted from kNow: 08:50:37 is 60 seconds after 08:49:37. Lives
    // beyond 400 days, 34560000 seconds, are cut to that, even a Max-Age with too many digits for
    // a 64-bit integer.
    const Case cases[] = {
        {"sid=abc", "sid", "abc", std::nullopt, false},
        {"sid=abc==; path=/", "sid", "abc==", std::nullopt, false}, // padded Base64 keeps its "="
        {"sid=a=b=c", "sid", "a=b=c", std::nullopt, false},
        {" sid = abc ;Path=/;HttpOnly", "sid", "abc", std::nullopt, false},
        {"sid=; Max-Age=60", "sid", "", 60, false},
        {"sid=x; Max-Age=0", "sid", "x", std::nullopt, true},
        {"sid=x; max-age=-5", "sid", "x", std::nullopt, true},
        {"sid=x; Max-Age=1x", "sid", "x", std::nullopt, false}, // unreadable: ignored
        {"sid=x; Max-Age=60; Max-Age=0", "sid", "x", std::nullopt, true}, // the last one counts
        {"sid=x; Expires=Sun, 06 Nov 1994 08:50:37 GMT", "sid", "x", 60, false},
        {"sid=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "sid", "x", std::nullopt, true},
        {"sid=x; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "sid", "x", std::nullopt, true}, // now is past
        {"sid=x; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "sid", "x", 60, false}, // Max-Age wins
        {"sid=x; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "sid", "x", 400 * 86400, false}, // capped
        {"sid=x; Max-Age=99999999999999999999999", "sid", "x", 400 * 86400, false},
        {"sid=x; Domain=evil.example; Secure; SameSite=None", "sid", "x", std::nullopt, false},
        {"path=/; expires=Thu, 01 Jan 2099 00:00:00 GMT", "path", "/", 400 * 86400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const auto cookie = parseSetCookie(c.header, kNow);
        ASSERT_TRUE(cookie);
        EXPECT_EQ(cookie->name, c.name);
        EXPECT_EQ(cookie->value, c.value);
        EXPECT_EQ(cookie->remove, c.remove);
        if (c.lifeSeconds)
            EXPECT_EQ(cookie->expires, kNow + seconds(*c.lifeSeconds));
        else
            EXPECT_EQ(cookie->expires, std::nullopt);
    }
}

TEST(SetCookieTest, RefusesWhatIsNoCookie)
{
    // Refused are a header without "=" in its first part, a name that is empty once trimmed, a
    // blank inside the name, and a control character in name or value, 0x7F included.
    for (const char* header : {"", "novalue", "; Path=/", "=abc", " =abc", "a b=c", "sid=a\x01", "s\nid=a",
                               "sid=a\x7f"}) {
        SCOPED_TRACE(header);
        EXPECT_FALSE(parseSetCookie(header, kNow));
    }
}

TEST(SetCookieTest, ReadsTheDateFormsServersWrite)
{
    const CookieTime expected = sys_days(1994y / November / 6) + hours(8) + minutes(49) + seconds(37);
    // The year 94 has to be read as 1994, and the weekday, the letter case of the month and a
    // leading zero in the hour must not matter.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "6 november 1994 8:49:37", "Sun, 06-Nov-1994 08:49:37 GMT"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCookieDate(text), expected);
    }
    // A day that does not exist, such as 31 February, is refused and not rolled over into March;
    // so are hour 24, the year 1600 and a text with no time.
    for (const char* text : {"", "Sun, 06 Nov 1994", "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1600 08:49:37 GMT",
                             "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 32 Nov 1994 08:49:37 GMT", "06 Nox 1994 08:49:37"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCookieDate(text), std::nullopt);
    }
}

TEST(CookieJarTest, SendsCookiesOnlyToTheOriginThatSetThem)
{
    CookieJar jar;
    jar.store(at("https://id.example/login"), "sid=abc==; Path=/", kNow);
    // The same name as above from another origin, which must neither replace the first cookie nor
    // be replaced by it.
    jar.store(at("https://evil.example/page"), "sid=planted", kNow);
    jar.store(at("https://evil.example/page"), "track=1", kNow);

    EXPECT_EQ(jar.header(at("https://id.example/other?x=1"), kNow), "sid=abc==");
    EXPECT_EQ(jar.header(at("https://evil.example/"), kNow), "sid=planted; track=1");
    for (const char* other : {"http://id.example/", "https://id.example:8443/", "https://sub.id.example/",
                              "https://example/"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(jar.header(at(other), kNow), "");
    }
    // the same origin however it is written
    EXPECT_EQ(jar.header(at("https://ID.example:443/"), kNow, ";"), "sid=abc==");
}

TEST(CookieJarTest, ReplacesRemovesAndExpiresOnTheGivenClock)
{
    const auto id = at("https://id.example/");
    CookieJar jar;
    jar.store(id, "a=1", kNow);
    jar.store(id, "b=2; Max-Age=60", kNow);
    jar.store(id, "c=3", kNow);
    jar.store(id, "a=9", kNow); // a known name keeps its place
    EXPECT_EQ(jar.header(id, kNow), "a=9; b=2; c=3");

    // The end of a life is exclusive: with 60 seconds the cookie is still sent at 59 and gone at
    // 60.
    EXPECT_EQ(jar.header(id, kNow + seconds(59)), "a=9; b=2; c=3");
    EXPECT_EQ(jar.header(id, kNow + seconds(60)), "a=9; c=3");

    jar.store(id, "c=3; Max-Age=0", kNow);
    jar.store(id, "a=; Expires=Thu, 01 Jan 1970 00:00:00 GMT", kNow);
    // b was left out at 60 seconds but is back at kNow, so header has to skip expired cookies
    // without erasing them.
    EXPECT_EQ(jar.header(id, kNow), "b=2");
    jar.store(at("https://other.example/"), "b=2; Max-Age=0", kNow); // not this origin's cookie
    EXPECT_EQ(jar.header(id, kNow), "b=2");

    jar.clear();
    EXPECT_TRUE(jar.empty());
}

TEST(CookieJarTest, IgnoresACookieLargerThanABrowserKeeps)
{
    const auto id = at("https://id.example/");
    const std::string name = "sid";
    // Name and value count towards the limit, the "=" does not: the 3 bytes of the name are taken
    // off, so this cookie fills it exactly.
    const std::string fits(CookieJar::kLargestCookie - name.size(), 'v');
    const std::string tooLarge = fits + "v";
    CookieJar jar;
    jar.store(id, name + "=" + fits, kNow);
    EXPECT_EQ(jar.header(id, kNow), name + "=" + fits);

    // ignored whole, not cut down: the cookie already kept stays, and so does one the
    // oversized header means to remove
    jar.store(id, name + "=" + tooLarge, kNow);
    jar.store(id, name + "=" + tooLarge + "; Max-Age=0", kNow);
    EXPECT_EQ(jar.header(id, kNow), name + "=" + fits);
    // Both are one byte over the limit, the first through its value and the second through the
    // name alone; here the parser itself refuses them, with no jar involved.
    EXPECT_FALSE(parseSetCookie(std::string(CookieJar::kLargestCookie, 'n') + "=v", kNow));
    EXPECT_FALSE(parseSetCookie(std::string(CookieJar::kLargestCookie + 1, 'n') + "=", kNow));
}

// "c0=0; c1=1; ..." for the cookies numbered [from, to).
std::string numberedCookies(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += (text.empty() ? "c" : "; c") + std::to_string(i) + "=" + std::to_string(i);
    return text;
}

TEST(CookieJarTest, KeepsTheNewestCookiesOfAnOriginUpToABrowsersLimit)
{
    const auto id = at("https://id.example/");
    const auto other = at("https://other.example/");
    // The expected texts below leave out c5 and go on from c6, so they need a limit of at least 7.
    const int limit = static_cast<int>(CookieJar::kMostPerOrigin);
    CookieJar jar;
    jar.store(other, "kept=1", kNow); // another origin's cookies neither count nor go
    for (int i = 0; i < limit; ++i)
        jar.store(id, "c" + std::to_string(i) + "=" + std::to_string(i), kNow);
    EXPECT_EQ(jar.header(id, kNow), numberedCookies(0, limit));

    // a replaced cookie keeps its age: c0 is still the oldest and goes first
    jar.store(id, "c0=0", kNow + seconds(1));
    jar.store(id, "new=1", kNow + seconds(1));
    EXPECT_EQ(jar.header(id, kNow + seconds(1)), numberedCookies(1, limit) + "; new=1");

    // a removed cookie frees its place
    jar.store(id, "c5=; Max-Age=0", kNow + seconds(2));
    jar.store(id, "late=1", kNow + seconds(2));
    EXPECT_EQ(jar.header(id, kNow + seconds(2)),
              numberedCookies(1, 5) + "; " + numberedCookies(6, limit) + "; new=1; late=1");

    // an expired cookie goes before the oldest live one
    jar.store(id, "brief=1; Max-Age=1", kNow + seconds(2));
    // Storing brief in the full jar pushed out c1. At 3 seconds brief has run out, so it makes
    // room for later and c2 stays.
    jar.store(id, "later=1", kNow + seconds(3));
    EXPECT_EQ(jar.header(id, kNow + seconds(3)),
              numberedCookies(2, 5) + "; " + numberedCookies(6, limit) + "; new=1; late=1; later=1");
    // With no expired cookie left, the oldest live one, c2, has to go.
    jar.store(id, "last=1", kNow + seconds(3));
    EXPECT_EQ(jar.header(id, kNow + seconds(3)),
              numberedCookies(3, 5) + "; " + numberedCookies(6, limit) + "; new=1; late=1; later=1; last=1");
    EXPECT_EQ(jar.header(other, kNow), "kept=1");
}

TEST(CookieJarTest, AFloodOfCookiesLeavesTheHeaderBounded)
{
    const auto id = at("https://id.example/");
    const int limit = static_cast<int>(CookieJar::kMostPerOrigin);
    constexpr int kFlood = 20000;
    CookieJar jar;
    for (int i = 0; i < kFlood; ++i)
        jar.store(id, "c" + std::to_string(i) + "=" + std::to_string(i), kNow);
    // Of the 20000 cookies the last ones up to the limit remain, in the order they were stored.
    EXPECT_EQ(jar.header(id, kNow), numberedCookies(kFlood - limit, kFlood));
}

} // namespace
} // namespace web_address
