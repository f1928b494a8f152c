// The stand-in's pending authorisation codes: each names one account and the sign-in it ends
// (a server-driven one's also the client it was issued to), is redeemed once and lasts ten
// minutes.

#include <gtest/gtest.h>

#include "auth_codes.h"

namespace {

using stand_in::AuthCodes;
using stand_in::Identity;
using stand_in::IssuedCode;
using stand_in::SignInKind;

const Identity kAnna{"demobank", "anna", "anna@example.org", "Anna", ""};
const Identity kCarl{"demobank", "carl", "carl@example.org", "Carl", ""};
constexpr int64_t kNow = 1'800'000'000;

IssuedCode signIn(const std::string& code, const Identity& who, const std::string& client = "stub-login",
                  const std::string& accessToken = {})
{
    return {code, SignInKind::serverDriven, client, who, accessToken};
}

IssuedCode tokenLogin(const std::string& code, const Identity& who)
{
    return {code, SignInKind::tokenLogin, {}, who, {}};
}

// Anna signed in with a code of her own while Carl's code from an abandoned flow was still
// pending: hers signs in Anna, whichever was issued first.
TEST(StandInAuthCodes, ACodeSignsInTheAccountItWasIssuedTo)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue(signIn("carls-code", kCarl), kNow));
    ASSERT_TRUE(codes.issue(signIn("annas-code", kAnna, "stub-login", "annas-token"), kNow));

    const auto signedIn = codes.redeem("annas-code", "demobank", "stub-login", kNow);
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->identity.user, "anna");
    EXPECT_EQ(signedIn->identity.email, "anna@example.org");
    EXPECT_EQ(signedIn->accessToken, "annas-token");
    EXPECT_FALSE(codes.redeem("annas-code", "demobank", "stub-login", kNow)) << "good once";
    EXPECT_EQ(codes.redeem("carls-code", "demobank", "stub-login", kNow).value_or(stand_in::Grant{}).identity.user,
              "carl");
}

TEST(StandInAuthCodes, APendingCodeIsNeverIssuedForAnotherAccountOrAgain)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue(tokenLogin("same", kCarl), kNow));
    EXPECT_FALSE(codes.issue(tokenLogin("same", kAnna), kNow));
    EXPECT_FALSE(codes.issue(signIn("same", kCarl), kNow)) << "not even for the same account";
    EXPECT_FALSE(codes.issue(tokenLogin("", kAnna), kNow));
    EXPECT_FALSE(codes.issue(signIn("no-client", kAnna, ""), kNow)) << "a server-driven sign-in names its client";
    EXPECT_FALSE(codes.issue({"with-client", SignInKind::tokenLogin, "stub-login", kAnna, {}}, kNow))
        << "a token login names none";
    EXPECT_TRUE(codes.redeemFor("same", "demobank", "carl", kNow));
    EXPECT_TRUE(codes.issue(tokenLogin("same", kAnna), kNow)) << "a spent code's value may come again";
}

// A code that does not fit is refused and stays pending for the request that fits.
TEST(StandInAuthCodes, OnlyTheRightTenantClientAndCodeRedeem)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue(signIn("annas-code", kAnna, "stub-subsequent-login"), kNow));
    const struct
    {
        const char* what;
        const char* code;
        const char* tenant;
        const char* client;
    } refused[] = {
        {"another tenant", "annas-code", "otherbank", "stub-subsequent-login"},
        {"another client", "annas-code", "demobank", "stub-change-pin"},
        {"no client", "annas-code", "demobank", ""},
        {"a longer code", "annas-code0", "demobank", "stub-subsequent-login"},
        {"a prefix", "annas-cod", "demobank", "stub-subsequent-login"},
        {"no code", "", "demobank", "stub-subsequent-login"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(codes.redeem(c.code, c.tenant, c.client, kNow)) << c.what;
    EXPECT_TRUE(codes.redeem("annas-code", "demobank", "stub-subsequent-login", kNow));
}

// Each code ends the one kind of sign-in it was issued for: the token login of a known user
// takes only that user's token-login code, the server-driven sign-in only its own codes.
TEST(StandInAuthCodes, EachKindOfSignInTakesOnlyItsOwnCodes)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue(tokenLogin("carls-token-code", kCarl), kNow));
    ASSERT_TRUE(codes.issue(signIn("carls-flow-code", kCarl), kNow));
    EXPECT_FALSE(codes.redeemFor("carls-token-code", "demobank", "anna", kNow));
    EXPECT_FALSE(codes.redeemFor("carls-token-code", "otherbank", "carl", kNow));
    for (const char* client : {"", "stub-login", "any"})
        EXPECT_FALSE(codes.redeem("carls-token-code", "demobank", client, kNow)) << client;
    EXPECT_FALSE(codes.redeemFor("carls-flow-code", "demobank", "carl", kNow)) << "a server-driven sign-in's";

    EXPECT_TRUE(codes.redeemFor("carls-token-code", "demobank", "carl", kNow));
    EXPECT_FALSE(codes.redeemFor("carls-token-code", "demobank", "carl", kNow)) << "good once";
    EXPECT_TRUE(codes.redeem("carls-flow-code", "demobank", "stub-login", kNow));
}

TEST(StandInAuthCodes, APendingCodeLastsTenMinutes)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue(signIn("in-time", kAnna), kNow));
    ASSERT_TRUE(codes.issue(signIn("late", kAnna), kNow));
    ASSERT_TRUE(codes.issue(tokenLogin("late-token", kAnna), kNow));
    EXPECT_TRUE(codes.redeem("in-time", "demobank", "stub-login", kNow + AuthCodes::kLifetimeSeconds));
    EXPECT_FALSE(codes.redeem("late", "demobank", "stub-login", kNow + AuthCodes::kLifetimeSeconds + 1));
    EXPECT_FALSE(codes.redeemFor("late-token", "demobank", "anna", kNow + AuthCodes::kLifetimeSeconds + 1));
    EXPECT_EQ(codes.pending(), 0U) << "expired codes are forgotten";
    EXPECT_TRUE(codes.issue(signIn("late", kCarl), kNow + AuthCodes::kLifetimeSeconds + 1))
        << "an expired code's value may come again";
}

// Abandoned sign-ins leave their codes behind: no more than kMostPending are kept, and a new
// one pushes out the oldest, so the sign-in going on now always gets its code.
TEST(StandInAuthCodes, TheNewestCodePushesOutTheOldestWhenFull)
{
    AuthCodes codes;
    for (std::size_t i = 0; i < AuthCodes::kMostPending; ++i)
        ASSERT_TRUE(codes.issue(signIn("abandoned-" + std::to_string(i), kCarl), kNow));
    ASSERT_TRUE(codes.issue(signIn("annas-code", kAnna), kNow + 1));
    EXPECT_EQ(codes.pending(), AuthCodes::kMostPending);
    EXPECT_FALSE(codes.redeem("abandoned-0", "demobank", "stub-login", kNow + 1)) << "the oldest went";
    EXPECT_TRUE(codes.redeem("abandoned-1", "demobank", "stub-login", kNow + 1));
    EXPECT_EQ(codes.redeem("annas-code", "demobank", "stub-login", kNow + 1).value_or(stand_in::Grant{}).identity.user,
              "anna");
}

} // namespace
