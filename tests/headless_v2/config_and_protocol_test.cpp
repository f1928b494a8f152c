#include "headless_v2/src/domain/flow_rules.h"
#include "headless_v2/src/domain/form_page.h"
#include "headless_v2/src/domain/model/headless_v2_config_model.h"

#include "app/core/config/config_exception.h"

#include <gtest/gtest.h>

#include <set>

namespace headless_v2 {
namespace {

const char* kConfig = R"({"useHeadlessV2":false,"redirectUrl":"https://app.example/cb",)"
                      R"("baseAuthUrl":"https://idp.example/auth","scope":"openid a&b c",)"
                      R"("clientIds":{"login":"c0","subsequentLogin":"c1","removeDevice":"c2","changePin":"c3",)"
                      R"("removeUserAuth":"c4","forgotPin":"c5"},"other":1})";

TEST(HeadlessV2ConfigTest, ReadsTheRecordAndBuildsOneUrlPerFlow)
{
    const auto config = HeadlessV2ConfigModel::fromJsonText(kConfig);
    EXPECT_EQ(config.getUrl(JsonFormScope::login, "0123abcd"),
              "https://idp.example/auth?client_id=c0&redirect_uri=https%3A%2F%2Fapp.example%2Fcb&scope=openid%20a%26b%20c"
              "&response_type=code&response_mode=form_post&nonce=0123abcd");
    std::set<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        const auto url = config.getUrl(static_cast<JsonFormScope>(i), "n");
        EXPECT_NE(url.find("client_id=c" + std::to_string(i) + "&"), std::string::npos);
        urls.insert(url);
    }
    EXPECT_EQ(urls.size(), 6u);

    for (const char* bad : {R"({"redirectUrl":"a","baseAuthUrl":"b","scope":"c","clientIds":{}})",
                            R"({"useHeadlessV2":"yes","redirectUrl":"a","baseAuthUrl":"b","scope":"c"})",
                            "[]", "{"})
        EXPECT_THROW((void)HeadlessV2ConfigModel::fromJsonText(bad), app::ConfigException) << bad;
    std::string noForgotPin = kConfig;
    noForgotPin.replace(noForgotPin.find(R"(,"forgotPin":"c5")"), 17, "");
    EXPECT_THROW((void)HeadlessV2ConfigModel::fromJsonText(noForgotPin), app::ConfigException);
}

TEST(HeadlessV2ConfigTest, HeadersCarryTheIdentityOnlyWhereTheFlowAsks)
{
    const ClientData data{"DATA", std::nullopt};
    EXPECT_EQ(identityHeaders(JsonFormScope::login, data, std::nullopt, std::nullopt),
              (HeaderList{{"X-VORLEX-OVTCLIENTDATA", "DATA"}, {"X-VORLEX-OVTCLIENTID", ""}}));
    EXPECT_EQ(identityHeaders(JsonFormScope::subsequentLogin, data, std::string(), std::nullopt).back(),
              (HeaderList::value_type{"X-VORLEX-OVTUSERID", ""}));
    EXPECT_EQ(identityHeaders(JsonFormScope::changePin, data, std::nullopt, std::nullopt).back(),
              (HeaderList::value_type{"token", ""}));
    EXPECT_EQ(identityHeaders(JsonFormScope::removeDevice, data, std::nullopt, "T").back(),
              (HeaderList::value_type{"token", "T"}));
    EXPECT_EQ(identityHeaders(JsonFormScope::forgotPin, data, std::nullopt, "T").size(), 2u);

    const char* server = "https://idp.example/auth";
    EXPECT_TRUE(mayCarryIdentity("https://idp.example/other?x", server));
    EXPECT_TRUE(mayCarryIdentity("https://IDP.example:443/", server));
    for (const char* elsewhere : {"https://evil.example/auth", "http://idp.example/auth", "https://idp.example:8443/",
                                  "https://idp.example@evil.example/", "https://idp.example.evil/", "/relative"})
        EXPECT_FALSE(mayCarryIdentity(elsewhere, server)) << elsewhere;
    EXPECT_TRUE(mayCarryIdentity("http://127.0.0.1:9000/x", "http://127.0.0.1:9000/auth"));
}

TEST(FormPageTest, ReadsTheFirstOfEachElementFromTheBody)
{
    const auto page = FormPage::read(
        R"(<html><body><p id="error-msg">  </p><form action="https://idp/post?s=1&amp;t=2">)"
        R"(<input id="jsonInput" type="hidden" value="{&quot;formId&quot;:&quot;a&amp;b&quot;}">)"
        R"(<input name="code" value="C"><input name="access_token" value="T"></form>)"
        R"(<form action="second"></form></body></html>)");
    EXPECT_EQ(page.postUrl, "https://idp/post?s=1&t=2");
    EXPECT_EQ(page.jsonInput, R"({"formId":"a&b"})");
    EXPECT_EQ(page.authCode, "C");
    EXPECT_EQ(page.accessToken, "T");
    EXPECT_EQ(page.errorMsg, "  ");
    EXPECT_FALSE(hasErrorText(page.errorMsg));
    EXPECT_TRUE(hasErrorText(std::string(" {} ")));

    const auto empty = FormPage::read(bodyText(""));
    EXPECT_FALSE(empty.postUrl || empty.jsonInput || empty.errorMsg);
    EXPECT_EQ(bodyText(""), std::string(1, '\0'));
    EXPECT_EQ(bodyText("a\xe9"), "a\xc3\xa9"); // the byte 0xE9 is the character U+00E9
    EXPECT_EQ(bodyText("\xc3\xa9"), "\xc3\x83\xc2\xa9");
}

TEST(FlowRulesTest, TheFlowEndsOnlyAtTheRedirectAddressItself)
{
    const char* redirect = "https://app.example/cb";
    const struct
    {
        const char* location;
        std::optional<FlowEnd> end;
    } cases[] = {
        {"https://app.example/cb#access_token=T1&x=1", FlowEnd{"T1", std::nullopt}},
        {"https://app.example/cb?code=C%2B1&state=s", FlowEnd{std::nullopt, "C+1"}},
        {"https://app.example/cb?code=", FlowEnd{}}, // an empty code is no code
        {"https://app.example/cb", FlowEnd{}},
        {"https://app.example/cb.evil.example/?code=C", std::nullopt},
        {"https://app.example/cbx?code=C", std::nullopt},
        {"https://evil.example/?r=https://app.example/cb&code=C", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRedirect(c.location, redirect), c.end) << c.location;
    EXPECT_TRUE(isRedirectAddress("https://app.example/cb?x", redirect));
    EXPECT_FALSE(isRedirectAddress("https://idp.example/login?redirect_uri=https://app.example/cb", redirect));
    EXPECT_TRUE(isRedirectAddress("https://app/cb?a=1&code=2", "https://app/cb?a=1"));
    EXPECT_FALSE(isRedirectAddress("https://app/cb?a=2", "https://app/cb?a=1"));
    EXPECT_EQ(flowEndFromInputs(std::string(), std::string("C")), (FlowEnd{std::nullopt, "C"}));
}

TEST(HeadlessV2ConfigTest, EveryFlowGetsAFreshNonceOf128Bits)
{
    std::set<std::string> nonces;
    for (int i = 0; i < 64; ++i) {
        const std::string nonce = newAuthorizeNonce();
        EXPECT_EQ(nonce.size(), 32u); // 16 bytes as hex digits
        EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
        nonces.insert(nonce);
    }
    EXPECT_EQ(nonces.size(), 64u);
}

TEST(FlowRulesTest, FormsArePostedOnlyToTheIdentityServer)
{
    const char* server = "https://idp.example/realms/x/auth";
    const char* page = "https://idp.example/realms/x/login?session=1";
    const struct
    {
        const char* action;
        std::optional<std::string> target;
    } cases[] = {
        {"https://idp.example/realms/x/post?a=1", "https://idp.example/realms/x/post?a=1"},
        {"/realms/x/post", "https://idp.example/realms/x/post"},
        {"post", "https://idp.example/realms/x/post"},
        {"https://evil.example/post", std::nullopt},
        {"http://idp.example/post", std::nullopt},
        {"//evil.example/post", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://idp.example@evil.example/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postTarget(c.action, page, server), c.target) << c.action;
    EXPECT_EQ(postTarget("http://127.0.0.1:8080/p", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/auth"),
              "http://127.0.0.1:8080/p");
    EXPECT_FALSE(postTarget("http://10.0.0.1/p", "http://10.0.0.1/a", "http://10.0.0.1/auth"));
    // a page a redirect led to posts nowhere but to the identity server, its own origin included
    const char* foreign = "https://other.example/login";
    EXPECT_FALSE(postTarget("/steal", foreign, server));
    EXPECT_FALSE(postTarget("https://other.example/steal", foreign, server));
    EXPECT_FALSE(postTarget("https://idp.example:8443/p", page, server));
    EXPECT_EQ(postTarget("https://idp.example/p", foreign, server), "https://idp.example/p");

    EXPECT_EQ(formPostBody(R"({"a":"x&y=z ä"})"), "jsonInput=%7B%22a%22%3A%22x%26y%3Dz%20%C3%A4%22%7D");
}

} // namespace
} // namespace headless_v2
