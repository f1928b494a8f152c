#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "webview_flow/core/redirect.h"
#include "webview_flow_test_tokens.h"

namespace webview_flow {
namespace {

constexpr const char* kRedirectUri = "https://id.example.com/OpenIdRedirectUri";

TEST(Redirect, RecognisedByItsParsedAddressOnly)
{
    struct Case
    {
        const char* address;
        bool isRedirect;
    };
    const Case cases[] = {
        {"https://id.example.com/OpenIdRedirectUri?access_token=a&code=b", true},
        {"https://ID.EXAMPLE.COM:443/OpenIdRedirectUri#access_token=a&code=b", true},
        {"https://id.example.com/OpenIdRedirectUri", true},
        {"https://evil.test/?next=https://id.example.com/OpenIdRedirectUri", false},
        {"https://evil.test/https://id.example.com/OpenIdRedirectUri", false},
        {"https://id.example.com.evil.test/OpenIdRedirectUri", false},
        {"https://id.example.com/OpenIdRedirectUriX", false},
        {"https://id.example.com/x/OpenIdRedirectUri", false},
        {"http://id.example.com/OpenIdRedirectUri", false},
        {"https://id.example.com:8443/OpenIdRedirectUri", false},
        {"https://id.example.com@evil.test/OpenIdRedirectUri", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isRedirectAddress(c.address, kRedirectUri), c.isRedirect);
    }
    EXPECT_FALSE(isRedirectAddress("https://id.example.com/OpenIdRedirectUri", "not configured"));
}

// The redirect address as a browser may be given it: every spelling that a browser reads as the
// same scheme, host, port and path is the redirect address here too (the document's own check
// compares what the browser wrote, see WebEngineController), and nothing else is.
TEST(Redirect, EverySpellingABrowserReadsAsTheRedirectAddressIsIt)
{
    const char* const redirect = "https://id.bank.example/OpenIdRedirectUri";
    const struct
    {
        const char* address;
        bool isRedirect;
    } cases[] = {
        {"https://id.bank.example./OpenIdRedirectUri#access_token=a&code=b", true}, // the host's closing dot
        {"https://ID.Bank.EXAMPLE./OpenIdRedirectUri", true},
        {"HTTPS://id.bank.example:443/OpenIdRedirectUri", true},
        {"https://id.bank.example:0443/OpenIdRedirectUri", true},
        {"https://id.bank.example/%4FpenIdRedirectUri", true},
        {"https://id.bank.example/%4fpen%49d%52edirect%55ri", true},
        {"https://id.bank.example/x/../OpenIdRedirectUri", true},
        {"https://id.bank.example/x/%2e%2E/OpenIdRedirectUri", true},
        {"https://id.bank.example/x/.%2e/OpenIdRedirectUri", true},
        {"https://id.bank.example/%2e/OpenIdRedirectUri", true},
        {"https://id.bank.example/../../OpenIdRedirectUri", true},
        {"https://user:secret@id.bank.example/OpenIdRedirectUri", true},
        {"https://@id.bank.example/OpenIdRedirectUri", true},
        {"https://id%2Ebank.example/OpenIdRedirectUri", true},
        {"https:id.bank.example/OpenIdRedirectUri", true},
        {"https:\\\\id.bank.example\\OpenIdRedirectUri", true},
        {" https://id.bank.ex\tample/OpenIdRedirectUri\n", true},
        {"https://id.bank.example/OpenIdRedirectUri/", false},
        {"https://id.bank.example/OpenIdRedirectUri/.", false},
        {"https://id.bank.example//OpenIdRedirectUri", false},
        {"https://id.bank.example/OpenIdRedirectUri%2F", false},
        {"https://id.bank.example/openidredirecturi", false},
        {"https://id.bank.example/OpenIdRedirectUri;x", false},
        {"https://id.bank.example../OpenIdRedirectUri", false},
        {"https://id.bank.example.evil.test/OpenIdRedirectUri", false},
        {"https://id.bank.example@evil.test/OpenIdRedirectUri", false},
        {"https://evil.test/?https://id.bank.example/OpenIdRedirectUri", false},
        {"http://id.bank.example/OpenIdRedirectUri", false},
        {"https://id.bank.example:8443/OpenIdRedirectUri", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isRedirectAddress(c.address, redirect), c.isRedirect);
    }

    // an IP address in every form browsers read, the configured one written otherwise too
    const char* const forms[] = {"127.0.0.1", "127.1", "0x7f.0.0.1", "0177.0.0.1", "2130706433", "127.0.0.1.", "127.000.0.1"};
    for (const char* configured : forms) {
        for (const char* given : forms) {
            SCOPED_TRACE(std::string(configured) + " / " + given);
            EXPECT_TRUE(isRedirectAddress(std::string("http://") + given + ":8080/OpenIdRedirectUri",
                                          std::string("http://") + configured + ":8080/OpenIdRedirectUri"));
        }
    }
    for (const char* other : {"127.0.0.2", "127.256", "0x100.0.0.1", "08.0.0.1", "1.2.3.4.5", "4294967296"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(isRedirectAddress(std::string("http://") + other + ":8080/OpenIdRedirectUri",
                                       "http://127.0.0.1:8080/OpenIdRedirectUri"));
    }
    EXPECT_TRUE(isRedirectAddress("https://[0:0::1]/OpenIdRedirectUri", "https://[::1]/OpenIdRedirectUri"));
}

// The path of either address is compared as the engine writes it and Qt hands it to the page: a
// character the engine escapes is the same raw or escaped in either letter case, and where a "%"
// starts no escape Qt escapes every "%" of the path, so the escapes beside it read as text.
TEST(Redirect, ThePathIsComparedAsQtHandsItToThePage)
{
    const struct
    {
        const char* redirect;
        const char* address;
        bool isRedirect;
    } cases[] = {
        {"https://id.bank.example/R|x", "https://id.bank.example/R%7Cx", true},
        {"https://id.bank.example/R%7cx", "https://id.bank.example/R|x", true},
        {"https://id.bank.example/R^x", "https://id.bank.example/R%5ex", true},
        {"https://id.bank.example/R!x", "https://id.bank.example/R%21x", false},
        {"https://id.bank.example/R%2521/%25", "https://id.bank.example/R%21/%", true},
        {"https://id.bank.example/R%21/%", "https://id.bank.example/R%2521/%25", true},
        {"https://id.bank.example/R%21/%25", "https://id.bank.example/R%21/%", false},
        {"https://id.bank.example/R%7C%", "https://id.bank.example/R|%", true},
        {"https://id.bank.example/R%7C%", "https://id.bank.example/R%7c%", false},
        // a "%" that starts no escape until an escape after it is decoded: the engine escapes it
        {"https://id.bank.example/R%4%31x", "https://id.bank.example/R%2541x", true},
        {"https://id.bank.example/R%4%31x", "https://id.bank.example/RAx", false},
        {"https://id.bank.example/R%2%41x", "https://id.bank.example/R%252Ax", true},
        {"https://id.bank.example/R%2%41x", "https://id.bank.example/R%2Ax", false},
        {"https://id.bank.example/R%%34%31x", "https://id.bank.example/R%4%31x", true},
        {"https://id.bank.example/R%2%34%31x", "https://id.bank.example/R%25241x", true},
        {"https://id.bank.example/R%2%34%31x", "https://id.bank.example/R%241x", false},
        {"https://id.bank.example/R%%41x", "https://id.bank.example/R%25Ax", true},
        {"https://id.bank.example/R%%41%42x", "https://id.bank.example/R%ABx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.redirect) + " / " + c.address);
        EXPECT_EQ(isRedirectAddress(c.address, c.redirect), c.isRedirect);
        EXPECT_EQ(isRedirectAddress(c.redirect, c.address), c.isRedirect);
    }
}

TEST(Redirect, ParametersFromQueryOrFragment)
{
    struct Case
    {
        const char* address;
        std::optional<RedirectParameters> expected;
    };
    const Case cases[] = {
        {"https://id.example.com/OpenIdRedirectUri?access_token=tok&code=c1", RedirectParameters{"tok", "c1"}},
        {"https://id.example.com/OpenIdRedirectUri#access_token=tok&code=c1", RedirectParameters{"tok", "c1"}},
        {"https://id.example.com/OpenIdRedirectUri?code=c1#access_token=tok&state=s", RedirectParameters{"tok", "c1"}},
        {"https://id.example.com/OpenIdRedirectUri?access_token=a%2Eb%2Bc&code=%7Bx%7D", RedirectParameters{"a.b+c", "{x}"}},
        {"https://id.example.com/OpenIdRedirectUri?code=q#code=f&access_token=t", RedirectParameters{"t", "q"}},
        {"https://id.example.com/OpenIdRedirectUri?access_token=tok", std::nullopt},
        {"https://id.example.com/OpenIdRedirectUri#code=c1", std::nullopt},
        {"https://id.example.com/OpenIdRedirectUri?access_token=&code=c1", std::nullopt},
        {"https://id.example.com/OpenIdRedirectUri?access_token=%zz&code=c1", std::nullopt},
        {"https://id.example.com/OpenIdRedirectUri", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(readRedirectParameters(c.address), c.expected);
    }
}

TEST(Redirect, TokenIdentityFromThePayload)
{
    struct Case
    {
        std::string token;
        std::optional<TokenIdentity> expected;
    };
    const Case cases[] = {
        {testTokenWithPayload(R"({"sub":"10004","tenantId":"demobank","exp":1})"), TokenIdentity{"demobank", "10004"}},
        {testTokenWithPayload(R"({"sub":"J\u00fcrg","tenantId":"t"})"), TokenIdentity{"t", "J\xC3\xBCrg"}},
        {testTokenWithPayload(R"({"sub":10004,"tenantId":"demobank"})"), std::nullopt},
        {testTokenWithPayload(R"({"sub":"10004"})"), std::nullopt},
        {testTokenWithPayload(R"(["sub","tenantId"])"), std::nullopt},
        {testTokenWithPayload("not json"), std::nullopt},
        {"onlyonepart", std::nullopt},
        {"a.b", std::nullopt},
        {"a.!!!.c", std::nullopt},
        {"a.A.c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(readTokenIdentity(c.token), c.expected);
    }
    // padded base64 is read as well
    EXPECT_EQ(readTokenIdentity("h." + testBase64Url(R"({"sub":"1","tenantId":"t"} )") + "==.s"), (TokenIdentity{"t", "1"}));
}

TEST(Redirect, CodeReachesThePageUnchanged)
{
    const std::string codes[] = {"123456", "12\"34", "a\\b", "</script><script>x()</script>", "\n\t\x01", "\u2028"};
    for (const auto& code : codes) {
        SCOPED_TRACE(code);
        const auto literal = jsonStringLiteral(code);
        EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), code);
        EXPECT_EQ(literal.find("</"), std::string::npos);
        for (char c : literal)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        const auto script = otpFillScript(code);
        EXPECT_EQ(script, "window.dispatchEvent(new CustomEvent(\"AutoFillOTPEvent\", {detail: {otp: " + literal + "}}));");
    }
    // invalid UTF-8 cannot break the literal
    EXPECT_NO_THROW(static_cast<void>(nlohmann::json::parse(jsonStringLiteral("\xff\xfe"))));
}

} // namespace
} // namespace webview_flow
