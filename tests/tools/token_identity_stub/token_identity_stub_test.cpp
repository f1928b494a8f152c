// The token identity stub's change-PIN page: what it asks for, and its answers to the page's
// request (the signed-in user's current PIN, the new one twice).

#include <cstdlib>
#include <string>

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
        ASSERT_GT(m_stub.start(), 0);
        m_client = std::make_unique<httplib::Client>(m_stub.baseUrl());
    }

    httplib::Client& client() { return *m_client; }

    httplib::Result changePin(const httplib::Params& fields) { return client().Post("/pin", fields); }

    void signIn(const std::string& user)
    {
        const auto answer = client().Post("/signin", httplib::Params{{"user", user}, {"otp", "1"}});
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 302);
    }

    TokenIdentityStub m_stub;
    std::unique_ptr<httplib::Client> m_client;
};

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

    signIn("10004");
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
    signIn("10005");
    const auto other = changePin({{"token", "t"}, {"current", kStartPin}, {"new", "2468"}, {"confirm", "2468"}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

} // namespace
