/*
 * Checks the rules of a flow that need no running server: reading the configuration record,
 * building authorize URLs and identity headers, decoding a response body, picking the form out of
 * a page, recognising the redirect address and choosing where a form may be posted. Each test
 * hands literal input to a free function or a static reader and compares the result with a
 * literal. For raw bytes the order is bodyText first and FormPage::read second, because read works
 * on text that is already decoded. The tests share no mutable state; the config tests copy kConfig
 * before they alter it.
 */
#include "headless_v2/src/domain/flow_rules.h"
#include "headless_v2/src/domain/form_page.h"
#include "headless_v2/src/domain/model/headless_v2_config_model.h"

#include "common/config_exception.h"

#include <gtest/gtest.h>

#include <set>

namespace headless_v2 {
namespace {

// The ids c0 to c5 follow the numeric order of the JsonFormScope values, so a loop index gives the
// expected id. The scope holds a space and an ampersand to make missing escaping visible, and the
// extra key "other" shows that an unknown key does not make reading fail.
const char* kConfig = R"({"useHeadlessV2":false,"redirectUrl":"https://app.example/cb",)"
                      R"("baseAuthUrl":"https://idp.example/auth","scope":"openid a&b c",)"
                      R"("clientIds":{"login":"c0","subsequentLogin":"c1","removeDevice":"c2","changePin":"c3",)"
                      R"("removeUserAuth":"c4","forgotPin":"c5"},"other":1})";

TEST(HeadlessV2ConfigTest, ReadsTheRecordAndBuildsOneUrlPerFlow)
{
    const auto config = HeadlessV2ConfigModel::fromJsonText(kConfig);
    // In the scope the space becomes %20, not a plus sign, and the ampersand becomes %26. Left
    // bare, the ampersand would end the scope and begin a new parameter named "b c".
    EXPECT_EQ(config.getUrl(JsonFormScope::login, "0123abcd"),
              "https://idp.example/auth?client_id=c0&redirect_uri=https%3A%2F%2Fapp.example%2Fcb&scope=openid%20a%26b%20c"
              "&response_type=code&response_mode=form_post&nonce=0123abcd");
    std::set<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        const auto url = config.getUrl(static_cast<JsonFormScope>(i), "n");
        EXPECT_NE(url.find("client_id=c" + std::to_string(i) + "&"), std::string::npos);
        urls.insert(url);
    }
    // A set drops duplicates, so two flows that produced the same URL would leave fewer than six.
    EXPECT_EQ(urls.size(), 6u);

    std::string withQuery = kConfig;
    // The six replaced characters are "/auth" and the closing quote. With a query already in the
    // base address, the parameters must be joined with an ampersand instead of a second question
    // mark; the 44 characters compared below end just after "&client_id".
    withQuery.replace(withQuery.find("/auth\""), 6, "/auth?tenant=t1\"");
    EXPECT_EQ(HeadlessV2ConfigModel::fromJsonText(withQuery).getUrl(JsonFormScope::login, "n").substr(0, 44),
              "https://idp.example/auth?tenant=t1&client_id");

    // Absent entries, a string where a boolean belongs, a top-level array and truncated JSON all
    // surface as the same ConfigException, whatever the kind of defect.
    for (const char* bad : {R"({"redirectUrl":"a","baseAuthUrl":"b","scope":"c","clientIds":{}})",
                            R"({"useHeadlessV2":"yes","redirectUrl":"a","baseAuthUrl":"b","scope":"c"})",
                            "[]", "{"})
        EXPECT_THROW((void)HeadlessV2ConfigModel::fromJsonText(bad), common::ConfigException) << bad;
    std::string noForgotPin = kConfig;
    // The 17 characters include the comma before the key, so the rest is still valid JSON and the
    // exception comes from the absent id, not from a syntax error. One absent client id rejects
    // the whole record.
    noForgotPin.replace(noForgotPin.find(R"(,"forgotPin":"c5")"), 17, "");
    EXPECT_THROW((void)HeadlessV2ConfigModel::fromJsonText(noForgotPin), common::ConfigException);
}

TEST(HeadlessV2ConfigTest, HeadersCarryTheIdentityOnlyWhereTheFlowAsks)
{
    // The client id is unset here, and its header is still sent, with an empty value.
    const ClientData data{"DATA", std::nullopt};
    EXPECT_EQ(identityHeaders(JsonFormScope::login, data, std::nullopt, std::nullopt),
              (HeaderList{{"X-VORLEX-OVTCLIENTDATA", "DATA"}, {"X-VORLEX-OVTCLIENTID", ""}}));
    // The user id or token header that a flow adds comes last in the list, which is why back()
    // finds it. Unset or empty values give an empty header, not an absent one.
    EXPECT_EQ(identityHeaders(JsonFormScope::subsequentLogin, data, std::string(), std::nullopt).back(),
              (HeaderList::value_type{"X-VORLEX-OVTUSERID", ""}));
    EXPECT_EQ(identityHeaders(JsonFormScope::changePin, data, std::nullopt, std::nullopt).back(),
              (HeaderList::value_type{"token", ""}));
    EXPECT_EQ(identityHeaders(JsonFormScope::removeDevice, data, std::nullopt, "T").back(),
              (HeaderList::value_type{"token", "T"}));
    // The token "T" is passed in but not used: this flow gets just the two client headers.
    EXPECT_EQ(identityHeaders(JsonFormScope::forgotPin, data, std::nullopt, "T").size(), 2u);

    const char* server = "https://idp.example/auth";
    // Path and query play no part in the comparison. Host case is ignored and port 443 equals no
    // port for https, while another scheme, another port or a longer host name is a different
    // origin.
    EXPECT_TRUE(isIdentityServerAddress("https://idp.example/other?x", server));
    EXPECT_TRUE(isIdentityServerAddress("https://IDP.example:443/", server));
    for (const char* elsewhere : {"https://evil.example/auth", "http://idp.example/auth", "https://idp.example:8443/",
                                  "https://idp.example@evil.example/", "https://idp.example.evil/", "/relative"})
        EXPECT_FALSE(isIdentityServerAddress(elsewhere, server)) << elsewhere;
    EXPECT_TRUE(isIdentityServerAddress("http://127.0.0.1:9000/x", "http://127.0.0.1:9000/auth"));
}

TEST(FormPageTest, ReadsTheFirstOfEachElementFromTheBody)
{
    // The second form must not overwrite the first one's action. Attribute values are
    // entity-decoded once: "&amp;amp;t=2" in the action reads as "&t=2", and the JSON value gets
    // its quotes and ampersand back.
    const auto page = FormPage::read(
        R"(<html><body><p id="error-msg">  </p><form action="https://idp/post?s=1&amp;t=2">)"
        R"(<input id="jsonInput" type="hidden" value="{&quot;formId&quot;:&quot;a&amp;b&quot;}">)"
        R"(<input name="code" value="C"><input name="access_token" value="T"></form>)"
        R"(<form action="second"></form></body></html>)");
    EXPECT_EQ(page.postUrl, "https://idp/post?s=1&t=2");
    EXPECT_EQ(page.jsonInput, R"({"formId":"a&b"})");
    EXPECT_EQ(page.authCode, "C");
    EXPECT_EQ(page.accessToken, "T");
    // The paragraph is kept exactly as written; whether it counts as an error is decided
    // separately by hasErrorText.
    EXPECT_EQ(page.errorMsg, "  ");
    EXPECT_FALSE(hasErrorText(page.errorMsg));
    EXPECT_TRUE(hasErrorText(std::string(" {} ")));

    // An empty body decodes to one NUL character, not to an empty string, and reading that leaves
    // the page's optional values unset.
    const auto empty = FormPage::read(bodyText(""));
    EXPECT_FALSE(empty.postUrl || empty.jsonInput || empty.errorMsg);
    EXPECT_EQ(bodyText(""), std::string(1, '\0'));
}

// A page's bytes are read in the charset it declares, UTF-8 when it declares none; what
// is not valid there becomes U+FFFD, and nothing is ever encoded twice.
TEST(FormPageTest, TheBodyIsDecodedInItsDeclaredCharset)
{
    // The literal is split after \xfc because a hex escape takes in every hex digit that follows,
    // and the "c" of "ck" is one.
    const std::string latin1Meta = "<html><head><meta charset=\"ISO-8859-1\"></head><body>Zur\xfc" "ck</body></html>";
    const std::string utf8Meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">Zur\xc3\xbc" "ck";
    const struct
    {
        const char* name;
        std::string bytes;
        // Unset stands for a response without a Content-Type header.
        std::optional<std::string_view> contentType;
        std::string text;
    } cases[] = {
        {"UTF-8 by default", "Zur\xc3\xbc" "ck", std::nullopt, "Zur\xc3\xbc" "ck"},
        {"declared UTF-8", "Zur\xc3\xbc" "ck", "text/html; charset=UTF-8", "Zur\xc3\xbc" "ck"},
        {"quoted Latin-1", "Zur\xfc" "ck", "text/html;charset=\"iso-8859-1\"", "Zur\xc3\xbc" "ck"},
        {"windows-1252", "\x80 \x93x\x94", "text/html; charset=windows-1252", "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d"},
        {"meta Latin-1", latin1Meta, std::nullopt,
         "<html><head><meta charset=\"ISO-8859-1\"></head><body>Zur\xc3\xbc" "ck</body></html>"},
        {"meta http-equiv", utf8Meta, std::nullopt, utf8Meta},
        {"header before meta", latin1Meta, "text/html; charset=utf-8",
         "<html><head><meta charset=\"ISO-8859-1\"></head><body>Zur\xef\xbf\xbd" "ck</body></html>"},
        {"unknown charset", "Zur\xc3\xbc" "ck", "text/html; charset=x-unknown", "Zur\xc3\xbc" "ck"},
        {"byte-order mark", "\xef\xbb\xbf\xc3\xa4", "text/html; charset=iso-8859-1", "\xc3\xa4"},
        {"stray byte", "a\xff" "b", std::nullopt, "a\xef\xbf\xbd" "b"},
        {"cut sequence", "a\xe2\x82", std::nullopt, "a\xef\xbf\xbd"},
        {"cut then ASCII", "\xe2\x82" "a", std::nullopt, "\xef\xbf\xbd" "a"},
        {"overlong", "\xc0\xaf", std::nullopt, "\xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate", "\xed\xa0\x80", std::nullopt, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"four bytes", "\xf0\x9f\x98\x80", std::nullopt, "\xf0\x9f\x98\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", std::nullopt, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    // The order of precedence is byte-order mark, then header, then meta tag, then UTF-8. A cut
    // but well-begun sequence such as E2 82 gives one U+FFFD, while bytes that can never form a
    // character give one each: C0 AF gives two, ED A0 80 three.
    for (const auto& c : cases)
        EXPECT_EQ(bodyText(c.bytes, c.contentType), c.text) << c.name;

    // read as UTF-8 twice over, the text stays the same: never encoded twice
    const std::string decoded = bodyText("Zur\xc3\xbc" "ck \xff");
    // The stray FF became EF BF BD in the first pass, which is valid UTF-8, so the second pass has
    // nothing to replace.
    EXPECT_EQ(bodyText(decoded), decoded);
    const auto page = FormPage::read(bodyText(
        R"(<html><head><meta charset="iso-8859-1"></head><body><input id="jsonInput" value="Zur)" "\xfc" R"(ck"></body></html>)"));
    EXPECT_EQ(page.jsonInput, "Zur\xc3\xbc" "ck");
}

TEST(FormPageTest, AnErrorParagraphOfWhiteSpaceIsNoError)
{
    for (const char* blank : {"", " ", "\n", "\r\n", " \t\n ", "\f", "\v"})
        EXPECT_FALSE(hasErrorText(std::string(blank))) << "[" << blank << "]";
    // A page without the paragraph is treated like one with a blank paragraph.
    EXPECT_FALSE(hasErrorText(std::nullopt));
    EXPECT_TRUE(hasErrorText(std::string("\n{}\n")));
    const auto page = FormPage::read("<p id=\"error-msg\">\n</p><form id=\"f1\" action=\"/p\"></form>");
    EXPECT_EQ(page.errorMsg, "\n");
    EXPECT_FALSE(hasErrorText(page.errorMsg));
}

TEST(FlowRulesTest, TheFlowEndsOnlyAtTheRedirectAddressItself)
{
    const char* redirect = "https://app.example/cb";
    const struct
    {
        const char* location;
        // Unset means the address is not the redirect address and the flow goes on. An empty
        // FlowEnd means the redirect address was reached, but with neither a token nor a code.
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
    // The token is read from the fragment and the code from the query, percent-decoded, so "C%2B1"
    // gives "C+1". A shared prefix is not enough: "cbx" and "cb.evil.example" go on past the
    // configured address without a "?" or "#".
    for (const auto& c : cases)
        EXPECT_EQ(parseRedirect(c.location, redirect), c.end) << c.location;
    EXPECT_TRUE(isRedirectAddress("https://app.example/cb?x", redirect));
    EXPECT_FALSE(isRedirectAddress("https://idp.example/login?redirect_uri=https://app.example/cb", redirect));
    // When the redirect address has a query of its own, that query must match and further
    // parameters follow after an ampersand.
    EXPECT_TRUE(isRedirectAddress("https://app/cb?a=1&code=2", "https://app/cb?a=1"));
    EXPECT_FALSE(isRedirectAddress("https://app/cb?a=2", "https://app/cb?a=1"));
    // An empty token input counts as no token, just as an empty code does in the table above.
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
    // Relative actions resolve against this address: "post" replaces the last segment "login" and
    // the session query is dropped, giving /realms/x/post.
    const char* page = "https://idp.example/realms/x/login?session=1";
    const struct
    {
        const char* action;
        // Unset means that the form must not be posted at all.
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

    // The whole JSON travels as one field, so its own "&" and "=" must be escaped or the body
    // would split into several fields. The umlaut goes out as its UTF-8 bytes C3 A4.
    EXPECT_EQ(formPostBody(R"({"a":"x&y=z ä"})"), "jsonInput=%7B%22a%22%3A%22x%26y%3Dz%20%C3%A4%22%7D");
}

} // namespace
} // namespace headless_v2
