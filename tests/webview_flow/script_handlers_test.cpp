#include <gtest/gtest.h>

#include "webview_flow/core/script_handlers.h"

namespace webview_flow {
namespace {

TEST(ScriptHandlers, APageOfAnotherOriginGetsNoAnswer)
{
    ScriptHandlers handlers(web_address::OriginPolicy({"https://id.example.com/", "https://bank.example.com:8443/"}));
    int runs = 0;
    handlers.add("logout", [&](const nlohmann::json& arguments) {
        ++runs;
        return nlohmann::json(arguments.size());
    });
    handlers.add("broken", [](const nlohmann::json&) -> nlohmann::json { throw std::runtime_error("x"); });

    // the calling document's origin, as its location.origin writes it
    EXPECT_EQ(handlers.call("https://id.example.com", "logout", nlohmann::json::array({1, 2})), nlohmann::json(2));
    EXPECT_EQ(handlers.call("https://bank.example.com:8443", "logout", nullptr), nlohmann::json(0));
    EXPECT_EQ(runs, 2);

    for (const char* page : {"https://evil.test", "https://bank.example.com", "http://id.example.com",
                             "https://id.example.com.evil.test", "https://id.example.com:8443", "null", ""}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(handlers.call(page, "logout", nlohmann::json::array()));
    }
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(handlers.call("https://id.example.com/", "unknown", nlohmann::json::array()));
    EXPECT_EQ(handlers.call("https://id.example.com/", "broken", nlohmann::json::array()), nlohmann::json(nullptr));
}

// The flow's scripts run where a document's location.origin is one of these: the configured
// sites' origins as browsers write them, so that a script runs in exactly the documents whose
// calls the handlers answer.
TEST(ScriptHandlers, DocumentOriginsAreTheTrustedOriginsAsBrowsersWriteThem)
{
    const std::vector<std::string> origins = documentOrigins({
        "https://id.example.com/login?x=1", // the default port is left out
        "https://ID.example.com:443/other", // the same origin again
        "https://bank.example.com:8443/",   // another port is written
        "http://127.0.0.1:8080/index.html",
        "http://[::1]/",
        "https://user@evil.test/", // not trusted by the policy, so not written either
        "not an address",
    });
    const std::vector<std::string> expected = {
        "https://id.example.com",   "https://id.example.com.",      "https://bank.example.com:8443",
        "https://bank.example.com.:8443", "http://127.0.0.1:8080",  "http://127.0.0.1.:8080",
        "http://[::1]", // an IPv6 literal has no form with a closing dot
    };
    EXPECT_EQ(origins, expected);
    const web_address::OriginPolicy policy({"https://id.example.com/", "https://bank.example.com:8443/"});
    for (const auto& origin : documentOrigins({"https://id.example.com/", "https://bank.example.com:8443/"})) {
        SCOPED_TRACE(origin);
        EXPECT_TRUE(policy.allows(origin));
    }
}

TEST(ScriptHandlers, OneTimeCodeInAMessage)
{
    struct Case
    {
        const char* message;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"Your code is 123456", "123456"},
        {"1234", "1234"},
        {"Code 12345.", "12345"},
        {"Ref 1234567 code 4321", "4321"},
        {"123 and 12", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(findOneTimeCode(c.message), c.code);
    }
}

} // namespace
} // namespace webview_flow
