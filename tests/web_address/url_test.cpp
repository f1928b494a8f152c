/*
 * Checks taking an address apart, resolving a reference against a base, and adding a query
 * parameter. Results are mostly compared as the text written back, so parsing and writing are
 * tested along with the operation between them. Malformed authorities have to fail in the parser
 * already.
 */
#include "web_address/encoding.h"
#include "web_address/url.h"
#include "web_address/web_address.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace web_address {
namespace {

TEST(UrlTest, FormEncodingAndResolution)
{
    EXPECT_EQ(formEncode("a&b=c+d%e f*-._~\xC3\xA4"), "a%26b%3Dc%2Bd%25e+f*-._%7E%C3%A4");
    // A relative path replaces the last segment and drops the base's query: "step2" lands in
    // /auth/realms/r/, and "../up" climbs from there to /auth/realms/.
    const Url base = Url::parse("https://bank.example/auth/realms/r/login?session_code=1");
    const struct {
        const char* ref;
        const char* out;
    } cases[] = {
        {"step2?x=1", "https://bank.example/auth/realms/r/step2?x=1"},
        {"/abs", "https://bank.example/abs"},
        {"../up", "https://bank.example/auth/realms/up"},
        {"?only=q", "https://bank.example/auth/realms/r/login?only=q"},
        {"//other.example/x", "https://other.example/x"},
        {"http://evil.example/", "http://evil.example/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveUrl(base, Url::parse(c.ref)).toString(), c.out) << c.ref;
    EXPECT_EQ(Url::parse("https://User@BANK.example:8443/x").host(), "bank.example");
    EXPECT_TRUE(isLoopbackHost(Url::parse("http://127.0.0.1:9/").host()));
    // The whole host has to match; a name that merely begins with a loopback address is a
    // different host.
    EXPECT_FALSE(isLoopbackHost(Url::parse("http://127.0.0.1.evil.example/").host()));
    EXPECT_FALSE(isLoopbackHost("localhost.evil.example"));
}

TEST(UrlTest, AQueryParameterJoinsTheQueryOrStartsIt)
{
    // An empty query after "?" gets no "&", the fragment stays last, and the value is
    // form-encoded, so that its own "&" or "=" cannot split the query.
    const struct {
        const char* address;
        const char* value;
        const char* expected;
    } cases[] = {
        {"https://bank.example/step", "R42", "https://bank.example/step?refId=R42"},
        {"https://bank.example/step?", "R42", "https://bank.example/step?refId=R42"},
        {"https://bank.example/step?a=1", "R&42", "https://bank.example/step?a=1&refId=R%2642"},
        {"https://bank.example/step?a=1#top", "R 4=2", "https://bank.example/step?a=1&refId=R+4%3D2#top"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withQueryParameter(Url::parse(c.address), "refId", c.value).toString(), c.expected) << c.address;
}

TEST(UrlTest, MalformedAuthoritiesAreFormatErrors)
{
    const char* const malformed[] = {
        "https://[bad/x",           // an IPv6 literal without its closing bracket
        "https://[::1/x",           //
        "https://[::1]x/",          // something other than a port after the literal
        "https://bad]/x",           // a closing bracket without an opening one
        "https://ba[d]/x",          // a bracket inside a name
        "https://[::1]:44a3/",      // a port that is not a number
        "//[unclosed",              // the same in a reference without a scheme
    };
    for (const char* text : malformed)
        EXPECT_THROW((void)Url::parse(text), common::FormatException) << text;
    // Brackets are restricted in the authority alone; in a path, query or fragment they are
    // ordinary characters.
    const char* const wellFormed[] = {"https://[::1]/x", "https://[::1]:8443/x", "http://u@[fe80::1]/",
                                      "https://bank.example:443/x?a=[1]", "/path[1]", "https://h/p#[x"};
    for (const char* text : wellFormed)
        EXPECT_NO_THROW((void)Url::parse(text)) << text;
    // The brackets belong to the host, and the port starts at the colon after them, not at one
    // inside the literal.
    EXPECT_EQ(Url::parse("https://[::1]:8443/x").host(), "[::1]");
}

} // namespace
} // namespace web_address
