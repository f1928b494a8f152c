// The token identity stub: the code each sign-in ends with, and its change-PIN page (what it
// asks for, and its answers to the page's request: the signed-in user's current PIN, the new
// one twice, only from the page itself, and no more than five wrong PINs).

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "token_identity_stub/token_identity_stub.h"

namespace {

using token_identity_stub::TokenIdentityStub;

constexpr const char* kStartPin = "1357"; // every user's PIN until it is changed here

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

    // What the stub's own pages send with a post: their origin.
    httplib::Headers fromItsPage() const { return {{"Origin", m_stub.baseUrl()}}; }

    // The token a change-PIN page comes with ("" when it has none).
    std::string pageToken()
    {
        const auto page = client().Get("/pin?token=req-1");
        const std::string input = page ? inputNamed(page->body, "page-token") : std::string();
        const auto at = input.find("value='");
        return at == std::string::npos ? std::string() : input.substr(at + 7, input.find('\'', at + 7) - at - 7);
    }

    // Posts the change-PIN page's fields from the page, with a token of its own.
    httplib::Result changePin(httplib::Params fields)
    {
        fields.emplace("page-token", pageToken());
        return client().Post("/pin", fromItsPage(), fields);
    }

    // Signs the user in; returns the address the stub redirects to ("" when it does not).
    std::string signIn(const std::string& user)
    {
        const auto answer =
            client().Post("/signin", fromItsPage(), httplib::Params{{"user", user}, {"otp", "1"}});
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
    const auto anonymous = client().Post("/signin", fromItsPage(), httplib::Params{{"user", ""}, {"otp", "1"}});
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
         "The current PIN is not right. 4 more wrong PINs lock PIN changes."},
        {"no current PIN", {{"token", "t"}, {"new", "2468"}, {"confirm", "2468"}}, 403,
         "The current PIN is not right. 3 more wrong PINs lock PIN changes."},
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
         "The current PIN is not right. 4 more wrong PINs lock PIN changes."},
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

// Only the stub's own change-PIN page changes a PIN: a post from another site (whose page the
// user's browser may be showing), one with no origin at all (the page's browser always sends
// one), or one without a token that a change-PIN page of this stub was served with changes
// nothing; nor does another site sign someone else in, whose PIN the user's next change
// would then change.
TEST_F(TokenIdentityStubTest, OnlyTheStubsOwnPageChangesAPin)
{
    ASSERT_FALSE(signIn("10004").empty());
    const std::string token = pageToken();
    ASSERT_GE(token.size(), 32U) << "128 random bits or more";
    EXPECT_NE(pageToken(), token) << "each page comes with a token of its own";
    const auto fields = [](const std::string& current, const std::optional<std::string>& pageToken) {
        httplib::Params params{{"token", "t"}, {"current", current}, {"new", "2468"}, {"confirm", "2468"}};
        if (pageToken)
            params.emplace("page-token", *pageToken);
        return params;
    };
    const struct
    {
        const char* name;
        httplib::Headers headers;
        httplib::Params fields;
    } refused[] = {
        {"another site", {{"Origin", "https://attacker.example"}}, fields(kStartPin, token)},
        {"another port", {{"Origin", "http://127.0.0.1:1"}}, fields(kStartPin, token)},
        {"an opaque origin", {{"Origin", "null"}}, fields(kStartPin, token)},
        {"no origin", {}, fields(kStartPin, token)},
        {"no page token", fromItsPage(), fields(kStartPin, std::nullopt)},
        {"a made-up page token", fromItsPage(), fields(kStartPin, "t")},
        {"a longer page token", fromItsPage(), fields(kStartPin, token + "0")},
        {"a shorter page token", fromItsPage(), fields(kStartPin, token.substr(0, token.size() - 1))},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto answer = client().Post("/pin", c.headers, c.fields);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403);
        EXPECT_FALSE(nlohmann::json::parse(answer->body, nullptr, false).value("ok", true));
    }
    // another site posts a sign-in in the user's browser
    for (const char* origin : {"https://attacker.example", "null"}) {
        const auto foreign =
            client().Post("/signin", {{"Origin", origin}}, httplib::Params{{"user", "10005"}, {"otp", "1"}});
        ASSERT_TRUE(foreign);
        EXPECT_EQ(foreign->status, 403) << origin;
    }
    EXPECT_EQ(issued().size(), 1U) << "no code for the foreign sign-in";

    // nothing changed: the signed-in user is 10004, and the starting PIN the current one
    const auto right = client().Post("/pin", fromItsPage(), fields(kStartPin, token));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200) << right->body;
    const auto again = client().Post("/pin", fromItsPage(), fields("2468", token));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << "10004's new PIN: " << again->body;
}

// Five wrong PINs in a row lock the signed-in user's PIN changes until the stub starts again:
// then even the right PIN changes nothing, and the page says so instead of asking.
TEST_F(TokenIdentityStubTest, FiveWrongPinsInARowLockPinChangesAndThePageSaysSo)
{
    ASSERT_FALSE(signIn("10004").empty());
    const std::string token = pageToken(); // one page, left open all along
    const auto post = [&](const std::string& current, const std::string& fresh) {
        const auto answer = client().Post("/pin", fromItsPage(),
                                          httplib::Params{{"token", "t"}, {"page-token", token}, {"current", current},
                                                          {"new", fresh}, {"confirm", fresh}});
        EXPECT_TRUE(answer);
        return answer ? std::pair{answer->status, nlohmann::json::parse(answer->body, nullptr, false)}
                      : std::pair{0, nlohmann::json()};
    };
    // a right PIN ends a row of wrong ones
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(post("0000", "2468").first, 403);
    EXPECT_EQ(post(kStartPin, "2468").first, 200);

    const std::string lockText = "After 5 wrong PINs, PIN changes are locked until the identity server restarts.";
    const struct
    {
        int status;
        std::string message;
        bool locked;
    } expected[] = {
        {403, "The current PIN is not right. 4 more wrong PINs lock PIN changes.", false},
        {403, "The current PIN is not right. 3 more wrong PINs lock PIN changes.", false},
        {403, "The current PIN is not right. 2 more wrong PINs lock PIN changes.", false},
        {403, "The current PIN is not right. 1 more wrong PIN locks PIN changes.", false},
        {403, "The current PIN is not right. " + lockText, true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.message);
        const auto [status, answer] = post("0000", "1111");
        EXPECT_EQ(status, e.status);
        EXPECT_EQ(answer.value("message", ""), e.message);
        EXPECT_EQ(answer.value("locked", false), e.locked);
    }
    const auto [status, answer] = post("2468", "1111");
    EXPECT_EQ(status, 423) << "the right PIN is no longer checked";
    EXPECT_EQ(answer.value("message", ""), lockText);
    EXPECT_TRUE(answer.value("locked", false));

    // the page, opened again, shows the lock and no form
    const auto page = client().Get("/pin?token=req-1");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(lockText), std::string::npos) << page->body;
    EXPECT_TRUE(inputNamed(page->body, "current").empty());
    EXPECT_NE(page->body.find("id='back'"), std::string::npos) << "with its way back";

    // the lock is that user's
    ASSERT_FALSE(signIn("10005").empty());
    EXPECT_EQ(post(kStartPin, "2468").first, 200);
    EXPECT_FALSE(inputNamed(client().Get("/pin?token=req-1")->body, "current").empty());
}

// Each post counts as an attempt before its (slow) PIN check: wrong PINs posted all at once
// get no more than five checks.
TEST_F(TokenIdentityStubTest, WrongPinsPostedAllAtOnceGetNoMoreThanFiveChecks)
{
    ASSERT_FALSE(signIn("10004").empty());
    ASSERT_EQ(changePin({{"token", "t"}, {"current", kStartPin}, {"new", "2468"}, {"confirm", "2468"}})->status, 200)
        << "a changed PIN, checked against its hash";
    const std::string token = pageToken();
    std::atomic<int> checked{0};
    std::atomic<int> locked{0};
    std::vector<std::thread> posts;
    constexpr int kPosts = 16;
    for (int i = 0; i < kPosts; ++i) {
        posts.emplace_back([&, i] {
            httplib::Client own(m_stub.baseUrl());
            const std::string guess = std::to_string(1000 + i);
            const auto answer = own.Post("/pin", fromItsPage(),
                                         httplib::Params{{"token", "t"}, {"page-token", token}, {"current", guess},
                                                         {"new", "1111"}, {"confirm", "1111"}});
            if (answer && answer->status == 403)
                ++checked;
            else if (answer && answer->status == 423)
                ++locked;
        });
    }
    for (auto& post : posts)
        post.join();
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(locked, kPosts - 5);
}

} // namespace
