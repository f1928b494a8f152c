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

    EXPECT_EQ(handlers.call("https://id.example.com/page", "logout", nlohmann::json::array({1, 2})), nlohmann::json(2));
    EXPECT_EQ(handlers.call("https://bank.example.com:8443/", "logout", nullptr), nlohmann::json(0));
    EXPECT_EQ(runs, 2);

    for (const char* page : {"https://evil.test/", "https://bank.example.com/", "http://id.example.com/",
                             "https://id.example.com.evil.test/", "about:blank", ""}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(handlers.call(page, "logout", nlohmann::json::array()));
    }
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(handlers.call("https://id.example.com/", "unknown", nlohmann::json::array()));
    EXPECT_EQ(handlers.call("https://id.example.com/", "broken", nlohmann::json::array()), nlohmann::json(nullptr));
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
