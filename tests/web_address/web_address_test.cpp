#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web_address/encoding.h"
#include "web_address/web_address.h"

namespace web_address {
namespace {

TEST(WebAddress, ParsesPartsAndRefusesWhatCannotBeCompared)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* origin;
        const char* path;
    };
    const Case cases[] = {
        {"https://Id.Example.COM/OpenIdRedirectUri?code=1", true, "https://id.example.com:443", "/OpenIdRedirectUri"},
        {"HTTP://127.0.0.1:8443", true, "http://127.0.0.1:8443", "/"},
        {"https://bank.example./x#frag", true, "https://bank.example:443", "/x"},
        {"https://[::1]:9000/a", true, "https://[::1]:9000", "/a"},
        {"https://evil.example@id.example.com/", false, "", ""},
        {"https://id.example.com:0/", false, "", ""},
        {"https://id.example.com:65536/", false, "", ""},
        {"https://id.example.com:12a/", false, "", ""},
        {"javascript://id.example.com/%0aalert(1)", false, "", ""},
        {"file:///etc/passwd", false, "", ""},
        {"https:///path", false, "", ""},
        {"https://id.exa mple.com/", false, "", ""},
        {"https://bank.example../", false, "", ""},
        {"https://bank..example/", false, "", ""},
        {"https://./", false, "", ""},
        {"https://id.example.com\\@evil/", false, "", ""},
        {"/OpenIdRedirectUri?code=1", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseWebAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid);
        if (address) {
            EXPECT_EQ(address->origin(), c.origin);
            EXPECT_EQ(address->path, c.path);
        }
    }
}

// A host whose last label is a number is an IPv4 address to browsers and HTTP clients, which
// also read hexadecimal, octal and fewer than four parts ("0x7f.1" is 127.0.0.1). Only the
// dotted quad they all write the same way is kept; every other such host is refused.
TEST(WebAddress, AHostEndingInANumberMustBeADottedQuad)
{
    struct Case
    {
        const char* text;
        const char* host; // nullptr: refused
    };
    const Case cases[] = {
        {"http://1.2.3.4/", "1.2.3.4"},
        {"http://0.0.0.0/", "0.0.0.0"},
        {"http://255.255.255.255:8080/", "255.255.255.255"},
        {"http://1.2.3.4./", "1.2.3.4"}, // the closing dot is dropped, as for a name
        {"http://0x7f.example/", "0x7f.example"},
        {"http://123.example/", "123.example"},
        {"http://example.1a/", "example.1a"},   // not a number in any base
        {"http://example.0xg/", "example.0xg"}, // nor is this
        {"http://1.2.3.4.example/", "1.2.3.4.example"},
        {"http://0x7f.1/", nullptr},
        {"http://0X7F.0.0.1/", nullptr},
        {"http://192.0x00A80001/", nullptr},
        {"http://4294967295/", nullptr},
        {"http://4294967296/", nullptr},
        {"http://1.2.3.08/", nullptr},
        {"http://010.0.0.1/", nullptr},
        {"http://1.2.3.00/", nullptr},
        {"http://127.1/", nullptr},
        {"http://1.2.3/", nullptr},
        {"http://256.0.0.1/", nullptr},
        {"http://1.2.3.4.5/", nullptr},
        {"http://1.2.3.0x4/", nullptr},
        {"http://4294967295./", nullptr},
        {"http://example.0x/", nullptr},
        {"http://example.0X1f/", nullptr},
        {"http://example.123/", nullptr},
        {"http://example.09./", nullptr},
        {"http://0/", nullptr},
        {"http://99999999999999999999999/", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseWebAddress(c.text);
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        if (address) {
            EXPECT_EQ(address->host, c.host);
        }
    }
    for (const char* host : {"127.0.0.1", "127.255.0.9"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"127.0.0.01", "127.256.0.1", "127.1", "127.0.0.1.", "0x7f.0.0.1"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

// The same holds for IPv6 literals: "[0:0:0:0:0:0:0:1]" is "[::1]" to the clients, so only
// the form they write (RFC 5952: lower case, no leading zeros, the longest run of zeros
// shortened) is kept.
TEST(WebAddress, AnIpv6HostMustBeWrittenInItsShortestForm)
{
    struct Case
    {
        const char* text;
        const char* host; // nullptr: refused
    };
    const Case cases[] = {
        {"http://[::1]/", "[::1]"},
        {"http://[::]:8080/", "[::]"},
        {"http://[1::]/", "[1::]"},
        {"http://[2001:DB8::1]/", "[2001:db8::1]"}, // upper case is the same address
        {"http://[1:2:3:4:5:6:7:8]/", "[1:2:3:4:5:6:7:8]"},
        {"http://[1:0:0:2::3]/", "[1:0:0:2::3]"}, // the first of two longest runs
        {"http://[1::2:0:0:3]/", "[1::2:0:0:3]"},
        {"http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]"}, // a single zero stays
        {"http://[0:0:0:0:0:0:0:1]/", nullptr},
        {"http://[::0:1]/", nullptr},
        {"http://[0001::]/", nullptr},
        {"http://[1::2:0:0:0:3]/", nullptr},
        {"http://[1:0:0:2:0:0:0:3]/", nullptr},
        {"http://[1::0:2:3:4:5:6:7]/", nullptr},
        {"http://[::ffff:127.0.0.1]/", nullptr},
        {"http://[::127.0.0.1]/", nullptr},
        {"http://[:::]/", nullptr},
        {"http://[1:::2]/", nullptr},
        {"http://[1::2::3]/", nullptr},
        {"http://[:1::]/", nullptr},
        {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
        {"http://[1:2:3:4:5:6:7]/", nullptr},
        {"http://[12345::]/", nullptr},
        {"http://[::1]./", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseWebAddress(c.text);
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        if (address) {
            EXPECT_EQ(address->host, c.host);
        }
    }
}

TEST(WebAddress, LogFormDropsQueryAndFragment)
{
    EXPECT_EQ(addressForLog("https://id.example.com/cb?access_token=secret#code=secret2"),
              "https://id.example.com:443/cb");
    EXPECT_EQ(addressForLog("not an address ?code=secret"), "<invalid address>");
}

TEST(WebAddress, QueryParsing)
{
    const auto parameters = parseQuery("a=1&b=%20x+y&&c&a=2&bad=%zz&=nameless&d=%41%42");
    EXPECT_EQ(parameters.at("a"), "1"); // the first value of a repeated name
    EXPECT_EQ(parameters.at("b"), " x y");
    EXPECT_EQ(parameters.at("c"), "");
    EXPECT_EQ(parameters.at("d"), "AB");
    EXPECT_EQ(parameters.count("bad"), 0u);
    EXPECT_EQ(parameters.count(""), 0u);
    EXPECT_FALSE(percentDecode("%4", false));
    EXPECT_FALSE(percentDecode("abc%", false));
}

TEST(WebAddress, TemplatesReplaceEveryPlaceholderWithEncodedValues)
{
    struct Case
    {
        const char* templateText;
        const char* otp;
        const char* userId;
        const char* expected;
    };
    const Case cases[] = {
        {"https://bank/x?otp={otp}&u={userId}", "123456", "10004", "https://bank/x?otp=123456&u=10004"},
        {"https://bank/{userId}/{otp}?again={otp}&{userId}", "1", "u", "https://bank/u/1?again=1&u"},
        {"https://bank/x?otp={otp}", "a&b=c#d e/+%", "", "https://bank/x?otp=a%26b%3Dc%23d%20e%2F%2B%25"},
        {"https://bank/x?u={userId}", "", "J\xC3\xBCrg", "https://bank/x?u=J%C3%BCrg"},
        // a value that holds a placeholder is not expanded again
        {"https://bank/x?a={otp}&b={userId}", "{userId}", "9", "https://bank/x?a=%7BuserId%7D&b=9"},
        {"https://bank/no-placeholders", "1", "2", "https://bank/no-placeholders"},
        {"https://bank/x?t={otp", "1", "2", "https://bank/x?t={otp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateText);
        EXPECT_EQ(fillUrlTemplate(c.templateText, {{"{otp}", c.otp}, {"{userId}", c.userId}}), c.expected);
    }
    EXPECT_EQ(fillUrlTemplate("https://bank/pin?t={access_token}", {{"{access_token}", ""}}), "https://bank/pin?t=");
}

TEST(WebAddress, OnlyPagesOfTrustedOriginsAreAllowed)
{
    const OriginPolicy policy({"https://id.example.com/login?x=1", "https://bank.example.com:8443/dashboard", "nonsense"});
    struct Case
    {
        const char* page;
        bool allowed;
    };
    const Case cases[] = {
        {"https://id.example.com/any/page", true},
        {"https://ID.example.com:443/", true},
        {"https://bank.example.com:8443/index.html?type=oneshot", true},
        {"https://bank.example.com/", false},         // another port
        {"http://id.example.com/", false},            // another scheme
        {"https://id.example.com.evil.test/", false}, // a look-alike host
        {"https://evil.test/?https://id.example.com/", false},
        {"https://user@id.example.com/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(policy.allows(c.page), c.allowed);
    }
    EXPECT_FALSE(OriginPolicy({}).allows("https://id.example.com/"));
}

TEST(WebAddress, WritesOutAndComparesOrigins)
{
    const auto address = parseWebAddress("HTTPS://Id.Example:443/login?#");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->toString(), "https://id.example/login");
    EXPECT_EQ(parseWebAddress("http://127.0.0.1:8080/a?b=1#c")->toString(), "http://127.0.0.1:8080/a?b=1#c");
    EXPECT_TRUE(address->sameOrigin(*parseWebAddress("https://id.example./other")));
    EXPECT_FALSE(address->sameOrigin(*parseWebAddress("https://id.example:8443/login")));
    EXPECT_FALSE(address->sameOrigin(*parseWebAddress("http://id.example:443/login")));
}

TEST(WebAddress, PlainHttpOnlyToThisMachine)
{
    struct Case
    {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"https://id.example/", true},
        {"http://localhost:9/", true},
        {"http://127.0.0.1/", true},
        {"http://127.1.2.3:80/", true},
        {"http://[::1]:9/", true},
        {"http://id.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.evil.example/", false},
        {"http://localhost.evil.example/", false},
        {"http://127.0.0.1\\@evil.example/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseWebAddress(c.text);
        EXPECT_EQ(address && isAllowedTransport(*address), c.allowed);
    }
}

TEST(WebAddress, FormActionsResolveAgainstTheirPage)
{
    const auto page = parseWebAddress("https://id.example:8443/realms/r/login?step=1#top");
    ASSERT_TRUE(page);
    struct Case
    {
        const char* reference;
        const char* resolved; // nullptr: refused
    };
    const Case cases[] = {
        {"", "https://id.example:8443/realms/r/login?step=1"},
        {"/abs?x=1", "https://id.example:8443/abs?x=1"},
        {"?only=q", "https://id.example:8443/realms/r/login?only=q"},
        {"next", "https://id.example:8443/realms/r/next"},
        {"https://other.example/x", "https://other.example/x"},
        {"//other.example/x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,x", nullptr},
        {"/a b", nullptr},
        {"/a", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const auto resolved = resolveAgainst(c.reference, *page);
        ASSERT_EQ(resolved.has_value(), c.resolved != nullptr);
        if (resolved) {
            EXPECT_EQ(resolved->toString(), c.resolved);
        }
    }
}

} // namespace
} // namespace web_address

namespace web_address {
namespace {

// What names the resource a browser asks for, read as browsers read it, and the origins a
// document there writes: the redirect address is judged by these on both sides.
TEST(ResourceAddress, ReadsAnAddressAsBrowsersDo)
{
    const struct
    {
        const char* text;
        const char* host; // nullptr: none
        int port;
        const char* path;
        std::vector<std::string> origins;
    } cases[] = {
        {"https://ID.Bank.Example./a", "id.bank.example", 443, "/a",
         {"https://id.bank.example", "https://id.bank.example."}},
        {"http://u:p@bank.example:0080/%7e%2D/%7b%c3%a9?q#f", "bank.example", 80, "/~-/%7B%C3%A9",
         {"http://bank.example", "http://bank.example."}},
        {"http://bank.example/%7e/%7b%zz%c3%a9", "bank.example", 80, "/~/%257b%25zz%25c3%25a9",
         {"http://bank.example", "http://bank.example."}},
        {"https://b%41nk.example:8443/a/./b/../../c/%2E%2e/d/.", "bank.example", 8443, "/d/",
         {"https://bank.example:8443", "https://bank.example.:8443"}},
        {"http://0x7F.1.:81/a b", "127.0.0.1", 81, "/a%20b", {"http://127.0.0.1:81", "http://127.0.0.1.:81"}},
        {"https://[0:0:0::1]/", "[::1]", 443, "/", {"https://[::1]"}},
        {"https:\\\\bank.example\\a\\b?c\\d", "bank.example", 443, "/a/b", {"https://bank.example", "https://bank.example."}},
        {"https://bank.example", "bank.example", 443, "/", {"https://bank.example", "https://bank.example."}},
        {"https://bank..example/", nullptr, 0, "", {}},
        {"https://bank.example:65536/", nullptr, 0, "", {}},
        {"https://1.2.3.4.5/", nullptr, 0, "", {}},
        {"https://b%zznk/", nullptr, 0, "", {}},
        {"https://ba\xc3\xb1k/", nullptr, 0, "", {}},
        {"ftp://bank.example/", nullptr, 0, "", {}},
        {"https:///", nullptr, 0, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = resourceAddress(c.text);
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        if (!address)
            continue;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->path, c.path);
        EXPECT_EQ(address->documentOrigins(), c.origins);
        // what it writes reads back as the same resource
        const auto again = resourceAddress(address->documentOrigins().back() + address->path);
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(again->sameResource(*address));
    }
}

// A path as the engine writes it and Qt hands it on: the characters the engine escapes (the
// controls, the space, and "\"<>^`{|}"), and, where the written path holds a "%" that starts no
// escape, every "%" escaped, the escapes the engine wrote (in their letter case) among them.
TEST(ResourceAddress, APathIsReadAsTheEngineWritesItAndQtHandsItOn)
{
    const struct
    {
        const char* path;
        const char* read;
    } cases[] = {
        {"/a|b^c", "/a%7Cb%5Ec"},
        {"/a\"<>`{}b", "/a%22%3C%3E%60%7B%7Db"},
        {"/a%7cb%5e", "/a%7Cb%5E"},
        {"/a!$&'()*+,;=:@[]b", "/a!$&'()*+,;=:@[]b"},
        {"/a%21%5b", "/a%21%5B"},
        {"/a%", "/a%25"},
        {"/a%2x", "/a%252x"},
        {"/a%21/%", "/a%2521/%25"},
        {"/a%2521/%25", "/a%2521/%25"},
        {"/a|%", "/a%257C%25"},
        {"/a%7c%", "/a%257c%25"},
        {"/%%41", "/%25A"},
        {"/a%/../b%7c", "/b%7C"},
        // a "%" that starts no escape, where an escape decoded after it makes it start one: the
        // engine escapes that "%" (the last such one) and nothing else
        {"/R%4%31x", "/R%2541x"},
        {"/R%2%41x", "/R%252Ax"},
        {"/R%%34%31x", "/R%2541x"},
        {"/R%%341x", "/R%2541x"},
        {"/R%2%34%31x", "/R%25241x"},
        {"/R%4%31%4%31x", "/R%2541%2541x"},
        {"/R%%41%42x", "/R%25ABx"},
        {"/R%0%30x", "/R%2500x"},
        {"/R%2%2%41x", "/R%252%25252Ax"},
        {"/R%%%341x", "/R%25%252541x"},
        {"/R%z%41%2Fx", "/R%25zA%252Fx"},
        {"/R%4%7e%2fx", "/R%254~%252fx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(canonicalPath(c.path), c.read);
        // what Qt hands on reads as itself, and so does the path read once
        EXPECT_EQ(canonicalPath(c.read), c.read);
        EXPECT_EQ(canonicalPath(canonicalPath(c.path)), canonicalPath(c.path));
    }
}

// The engine opens no address whose path, as written, holds a NUL, raw or escaped, even in a
// segment that a dot segment takes away; a NUL anywhere else, or one the engine's own escaping
// keeps from being written, does not count.
TEST(ResourceAddress, AnAddressWhosePathHoldsANulOpensNothing)
{
    using namespace std::string_literals;
    const struct
    {
        std::string text;
        bool opens;
    } cases[] = {
        {"https://id.bank.example/R%00x", false},
        {"https://id.bank.example/R%%00x", false},
        {"https://id.bank.example/a%00/../R", false},
        {"https://id.bank.example\\R%00", false},
        {"https://id.bank.example/R\0x"s, false},
        {"https://id.bank.example/R%0%30x", true},
        {"https://id.bank.example/R%01\x7f%7Fx", true},
        {"https://id.bank.example/R?x=%00#%00", true},
        {"https://id.bank.example/R?x=\0"s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = resourceAddress(c.text);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->opens, c.opens);
    }
}

// An international host name is written in the form handed for it (the engine's ASCII form),
// the rest of the address as it was read; an ASCII host, or an address with no host to read,
// stays as it stands. The form handed here is the one name's: "xn--bcher-kva.example" for
// "bücher.example".
TEST(ResourceAddress, AnInternationalHostIsWrittenInTheFormHandedForIt)
{
    std::vector<std::string> asked;
    const auto toAscii = [&asked](std::string_view host) -> std::optional<std::string> {
        asked.emplace_back(host);
        if (host == "bücher.example" || host == "bücher.example.")
            return "xn--bcher-kva.example" + std::string(host.back() == '.' ? "." : "");
        if (host == "slash.ü")
            return "a/b";
        return std::nullopt;
    };
    const struct
    {
        const char* text;
        const char* written; // nullptr: none
        const char* host;    // the name handed over; nullptr: none
    } cases[] = {
        {"https://bücher.example/R", "https://xn--bcher-kva.example/R", "bücher.example"},
        {"https://b%C3%BCcher%2eexample:8443/R?a#b", "https://xn--bcher-kva.example:8443/R?a#b", "bücher.example"},
        {" https://ü@bücher.example./a/../R\t ", "https://ü@xn--bcher-kva.example./a/../R", "bücher.example."},
        {"HTTP:\\\\bü\ncher.example\\R", "HTTP:\\\\xn--bcher-kva.example\\R", "bücher.example"},
        {"https://ID.Bank%2Eexample/R", "https://ID.Bank%2Eexample/R", nullptr},
        {"https://ü@bank.example/R", "https://ü@bank.example/R", nullptr},
        {"ftp://bücher.example/R", "ftp://bücher.example/R", nullptr},
        {"https://[ü]/R", "https://[ü]/R", nullptr},
        {"https://bü%zzcher.example/R", "https://bü%zzcher.example/R", nullptr},
        {"https://b%FCcher.example/R", nullptr, nullptr},
        {"https://b\xc3" "cher.example/R", nullptr, nullptr},
        {"https://straße.example/R", nullptr, "straße.example"},
        {"https://slash.%C3%BC/R", nullptr, "slash.ü"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        asked.clear();
        const auto written = withAsciiHost(c.text, toAscii);
        ASSERT_EQ(written.has_value(), c.written != nullptr);
        if (written)
            EXPECT_EQ(*written, c.written);
        EXPECT_EQ(asked, c.host ? std::vector<std::string>{c.host} : std::vector<std::string>{});
    }
}

} // namespace
} // namespace web_address
