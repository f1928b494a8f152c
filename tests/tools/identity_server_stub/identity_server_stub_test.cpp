// The identity-server stub of the server-driven demo: who may switch its scenarios, and the
// PIN that a returning sign-in must give.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "identity_server_stub/identity_server_stub.h"

namespace {

namespace stub = identity_server_stub;

constexpr const char* kAccount = "ann.lee@example.com";

class IdentityServerStubTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QV_STAND_IN_PWHASH", "min", 1);
        char name[] = "/tmp/identity-stub-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Starts a flow: the authorize request, with the session cookie it sets.
    httplib::Result authorize(const std::string& client, const std::string& account = {})
    {
        httplib::Headers headers;
        if (!account.empty())
            headers.emplace("X-VORLEX-OVTUSERID", account);
        auto result = client_().Get(std::string(stub::kAuthorizePath) + "?client_id=" + client, headers);
        if (result) {
            const std::string cookie = result->get_header_value("Set-Cookie");
            m_cookie = cookie.substr(0, cookie.find(';'));
        }
        return result;
    }

    // Posts one form of the flow with the given field values.
    httplib::Result post(const std::string& step, const std::map<std::string, std::string>& values)
    {
        nlohmann::json inputs = nlohmann::json::array();
        for (const auto& [key, value] : values)
            inputs.push_back({{"key", key}, {"value", value}});
        const nlohmann::json form{{"formInputs", inputs}};
        return client_().Post("/auth/realms/brixholm/login-actions/" + step, httplib::Headers{{"Cookie", m_cookie}},
                              httplib::Params{{"jsonInput", form.dump()}});
    }

    void firstSignIn(const std::string& pin)
    {
        ASSERT_EQ(authorize(stub::kLoginClient)->status, 200);
        ASSERT_EQ(post("login/1", {{"userIdentity", kAccount}})->status, 200);
        ASSERT_EQ(post("login/otp", {{"otp", stub::kOtpCode}})->status, 200);
        ASSERT_EQ(post("login/pin", {{"pin", pin}})->status, 302);
    }

    // The status of a returning sign-in with the PIN, and the page when it is refused.
    std::pair<int, std::string> returningSignIn(const std::string& pin)
    {
        EXPECT_EQ(authorize(stub::kSubsequentLoginClient, kAccount)->status, 200);
        const auto answer = post("subsequent/1", {{"user", kAccount}, {"pin", pin}});
        return {answer->status, answer->body};
    }

    httplib::Client& client_()
    {
        if (!m_client)
            m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        return *m_client;
    }

    void use(stub::IdentityServerStub& server)
    {
        m_port = server.start();
        ASSERT_GT(m_port, 0);
        m_client.reset();
    }

    std::filesystem::path m_root;
    int m_port = 0;
    std::unique_ptr<httplib::Client> m_client;
    std::string m_cookie;
};

TEST_F(IdentityServerStubTest, OnlyWhoStartedItSwitchesItsScenarios)
{
    stub::IdentityServerStub server;
    use(server);
    EXPECT_EQ(server.controlToken().size(), 32u);
    EXPECT_NE(server.controlToken(), stub::IdentityServerStub().controlToken()) << "a fresh token per start";

    const std::string path = std::string(stub::kControlPath) + "?scenario=serverError";
    struct Case
    {
        const char* what;
        httplib::Headers headers;
    };
    const Case refused[] = {
        {"no token", {}},
        {"a wrong token", {{stub::kControlTokenHeader, std::string(32, '0')}}},
        {"a longer token", {{stub::kControlTokenHeader, server.controlToken() + "0"}}},
        {"a web page's request", {{stub::kControlTokenHeader, server.controlToken()}, {"Origin", "https://evil.test"}}},
    };
    for (const Case& c : refused) {
        const auto answer = client_().Post(path, c.headers, "", "text/plain");
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, 403) << c.what;
        EXPECT_EQ(authorize(stub::kLoginClient)->status, 200) << c.what << ": the scenario is unchanged";
    }
    const auto allowed =
        client_().Post(path, httplib::Headers{{stub::kControlTokenHeader, server.controlToken()}}, "", "text/plain");
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(authorize(stub::kLoginClient)->status, 500);
}

TEST_F(IdentityServerStubTest, AReturningSignInMustGiveThePinOfTheFirst)
{
    const std::string pinFile = (m_root / "state" / "pins.json").string();
    {
        stub::IdentityServerStub server;
        server.usePinFile(pinFile);
        use(server);
        firstSignIn("2468");

        const auto [status, page] = returningSignIn("1111");
        EXPECT_EQ(status, 200) << "the form again, not the redirect with the code";
        EXPECT_NE(page.find("id=\"error-msg\""), std::string::npos) << page;
        EXPECT_NE(page.find("Wrong PIN"), std::string::npos);
        EXPECT_NE(page.find("&quot;severe&quot;:false"), std::string::npos) << "the form stays usable";
        EXPECT_NE(page.find("subsequent-pin"), std::string::npos);
        EXPECT_EQ(returningSignIn("2468").first, 302);

        // the PIN change checks the current PIN too and then takes the new one
        ASSERT_EQ(authorize(stub::kChangePinClient)->status, 200);
        EXPECT_NE(post("changePin/1", {{"oldPin", "1111"}, {"newPin", "3579"}})->body.find("Wrong PIN"),
                  std::string::npos);
        EXPECT_NE(post("changePin/1", {{"oldPin", "2468"}, {"newPin", "3579"}})->body.find("registration-complete"),
                  std::string::npos);
        EXPECT_EQ(returningSignIn("2468").first, 200);
    }
    std::ifstream stream(pinFile);
    std::ostringstream text;
    text << stream.rdbuf();
    EXPECT_EQ(text.str().find("3579"), std::string::npos) << "only a salted hash is kept";
    EXPECT_NE(text.str().find("$argon2id$"), std::string::npos);

    stub::IdentityServerStub restarted;
    restarted.usePinFile(pinFile);
    use(restarted);
    EXPECT_EQ(returningSignIn("2468").first, 200);
    EXPECT_EQ(returningSignIn("3579").first, 302) << "the PIN outlives a restart of the demo";
}

} // namespace
