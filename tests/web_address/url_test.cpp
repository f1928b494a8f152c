#include "web_address/encoding.h"
#include "web_address/url.h"
#include "web_address/web_address.h"

#include <gtest/gtest.h>

namespace web_address {
namespace {

TEST(UrlTest, FormEncodingAndResolution)
{
    EXPECT_EQ(formEncode("a&b=c+d%e f*-._~\xC3\xA4"), "a%26b%3Dc%2Bd%25e+f*-._%7E%C3%A4");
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
    EXPECT_FALSE(isLoopbackHost(Url::parse("http://127.0.0.1.evil.example/").host()));
    EXPECT_FALSE(isLoopbackHost("localhost.evil.example"));
}

} // namespace
} // namespace web_address
