// The token identity stub: the code each sign-in ends with, and its change-PIN page (what it
// asks for, and its answers to the page's request: the signed-in user's current PIN, the new
// one twice).

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "token_identity_stub/token_identity_stub.h"

namespace {

using token_identity_stub::TokenIdentityStub;

constexpr const char* kStartPin = "1357"; // every user's PIN until it is changed here

class TokenIdentityStubTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QV_STAND_IN_PWHASH", "min", 1);
        m_stub.setOnCodeIssued([this](const token_identity_stub::IssuedCode& issued) {
            std::lock_guard lock(m_mutex);
            m_issued.push_back(issued);
        });
        ASSERT_GT(m_stub.start(), 0);
        m_client = std::make_unique<httplib::Client>(m_stub.baseUrl());
    }

    httplib::Client& client() { return *m_client; }

    httplib::Result changePin(const httplib::Params& fields) { return client().Post("/pin", fields); }

    // Signs the user in; returns the address the stub redirects to ("" when it does not).
    std::string signIn(const std::string& user)
    {
        const auto answer = client().Post("/signin", httplib::Params{{"user", user}, {"otp", "1"}});
        if (!answer || answer->status != 302)
            return {};
        return answer->get_header_value("Location");
    }

    // The code hook's calls, in order.
    std::vector<token_identity_stub::IssuedCode> issued()
    {
        std::lock_guard lock(m_mutex);
        return m_issued;
    }

    std::mutex m_mutex;
    std::vector<token_identity_stub::IssuedCode> m_issued;
    TokenIdentityStub m_stub; // after what its hook touches: it stops first
    std::unique_ptr<httplib::Client> m_client;
};

// A parameter of the redirect address's fragment ("" when it has none).
std::string fragmentValue(const std::string& address, const std::string& name)
{
    const auto hash = address.find('#');
    if (hash == std::string::npos)
        return {};
    const std::string fragment = "&" + address.substr(hash + 1) + "&";
    const auto at = fragment.find("&" + name + "=");
    if (at == std::string::npos)
        return {};
    const auto start = at + name.size() + 2;
    return fragment.substr(start, fragment.find('&', start) - start);
}

// An input of the page, by its name: its whole tag, or "" when the page has none.
std::string inputNamed(const std::string& page, const std::string& name)
{
    const auto at = page.find("name='" + name + "'");
    if (at == std::string::npos)
        return {};
    const auto start = page.rfind("<input", at);
    const auto end = page.find('>', at);
    return start == std::string::npos || end == std::string::npos ? std::string() : page.substr(start, end - start + 1);
}

// A code that a later sign-in could guess from an earlier one would let anyone who saw one
// redeem another person's: every sign-in gets a fresh random code, and the code hook (which
// registers it with the stand-in SDK) hears of it, bound to the user who signed in, before
// the redirect hands it out.
TEST_F(TokenIdentityStubTest, EverySignInEndsWithAFreshUnguessableCodeBoundToItsUser)
{
    std::set<std::string> codes;
    const char* const users[] = {"10004", "10004", "10005", "10004"};
    for (const char* user : users) {
        SCOPED_TRACE(user);
        const std::string address = signIn(user);
        ASSERT_EQ(address.rfind(m_stub.baseUrl() + "/OpenIdRedirectUri#", 0), 0U) << address;
        EXPECT_EQ(fragmentValue(address, "access_token"), TokenIdentityStub::tokenFor("demobank", user));
        const std::string code = fragmentValue(address, "code");
        EXPECT_GE(code.size(), 32U) << code << ": 128 random bits or more";
        EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
        EXPECT_TRUE(codes.insert(code).second) << code << " was handed out before";
        const auto heard = issued();
        ASSERT_EQ(heard.size(), codes.size());
        EXPECT_EQ(heard.back().tenant, "demobank");
        EXPECT_EQ(heard.back().user, user);
        EXPECT_EQ(heard.back().code, code);
        EXPECT_EQ(heard.back().accessToken, fragmentValue(address, "access_token"));
    }
    // a form that names no user signs nobody in: no code
    const auto anonymous = client().Post("/signin", httplib::Params{{"user", ""}, {"otp", "1"}});
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 400);
    EXPECT_EQ(issued().size(), std::size(users));
}

TEST_F(TokenIdentityStubTest, ChangePinPageAsksForTheCurrentAndTheNewPinTwice)
{
    const auto page = client().Get("/pin?token=req-1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    for (const char* field : {"current", "new", "confirm"}) {
        SCOPED_TRACE(field);
        const std::string input = inputNamed(page->body, field);
        ASSERT_FALSE(input.empty());
        EXPECT_NE(input.find("type='password'"), std::string::npos); // PINs are never shown
        EXPECT_NE(input.find("inputmode='numeric'"), std::string::npos);
    }
    // the request token of the address travels with the answer
    EXPECT_NE(inputNamed(page->body, "token").find("value='req-1'"), std::string::npos);
    // the page's own way back to the dashboard
    EXPECT_NE(page->body.find("id='back'"), std::string::npos);

    // opened without the app's request token: said so, with the same way back
    const auto without = client().Get("/pin");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->status, 401);
    EXPECT_TRUE(inputNamed(without->body, "current").empty());
    EXPECT_NE(without->body.find("id='back'"), std::string::npos);
}

TEST_F(TokenIdentityStubTest, ChangePinAnswersTheSignedInUsersRequest)
{
    const auto nobody = changePin({{"token", "t"}, {"current", kStartPin}, {"new", "2468"}, {"confirm", "2468"}});
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->status, 409); // nobody has signed in at this server yet

    ASSERT_FALSE(signIn("10004").empty());
    struct Case
    {
        const char* name;
        httplib::Params fields;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"no request token", {{"current", kStartPin}, {"new", "2468"}, {"confirm", "2468"}}, 401,
         "The request token is missing."},
        {"wrong current PIN", {{"token", "t"}, {"current", "0000"}, {"new", "2468"}, {"confirm", "2468"}}, 403,
         "The current PIN is not right."},
        {"no current PIN", {{"token", "t"}, {"new", "2468"}, {"confirm", "2468"}}, 403, "The current PIN is not right."},
        {"confirmation differs", {{"token", "t"}, {"current", kStartPin}, {"new", "2468"}, {"confirm", "2469"}}, 400,
         "The new PINs do not match."},
        {"three digits", {{"token", "t"}, {"current", kStartPin}, {"new", "246"}, {"confirm", "246"}}, 400,
         "The new PIN must have 4 digits."},
        {"not digits", {{"token", "t"}, {"current", kStartPin}, {"new", "24a8"}, {"confirm", "24a8"}}, 400,
         "The new PIN must have 4 digits."},
        {"right", {{"token", "t"}, {"current", kStartPin}, {"new", "2468"}, {"confirm", "2468"}}, 200,
         "Your PIN has been changed."},
        // from now on the new PIN is the current one
        {"the old PIN again", {{"token", "t"}, {"current", kStartPin}, {"new", "1111"}, {"confirm", "1111"}}, 403,
         "The current PIN is not right."},
        {"the new PIN", {{"token", "t"}, {"current", "2468"}, {"new", "1111"}, {"confirm", "1111"}}, 200,
         "Your PIN has been changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = changePin(c.fields);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        const auto json = nlohmann::json::parse(answer->body, nullptr, false);
        ASSERT_TRUE(json.is_object()) << answer->body;
        EXPECT_EQ(json.value("ok", false), c.status == 200);
        EXPECT_EQ(json.value("message", ""), c.message);
    }

    // PINs are each user's own: another user who signs in has the starting PIN
    ASSERT_FALSE(signIn("10005").empty());
    const auto other = changePin({{"token", "t"}, {"current", kStartPin}, {"new", "2468"}, {"confirm", "2468"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

} // namespace
