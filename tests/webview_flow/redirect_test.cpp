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
