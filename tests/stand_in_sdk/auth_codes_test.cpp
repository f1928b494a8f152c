// The stand-in's pending authorisation codes: each names one account (and the client it
// was issued to), and is redeemed once.

#include <gtest/gtest.h>

#include "auth_codes.h"

namespace {

using stand_in::AuthCodes;
using stand_in::Identity;

const Identity kAnna{"demobank", "anna", "anna@example.org", "Anna", ""};
const Identity kCarl{"demobank", "carl", "carl@example.org", "Carl", ""};

// Anna signed in with a code of her own while Carl's code from an abandoned flow was still
// pending: hers signs in Anna, whichever was issued first.
TEST(StandInAuthCodes, ACodeSignsInTheAccountItWasIssuedTo)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue("carls-code", kCarl, "stub-login"));
    ASSERT_TRUE(codes.issue("annas-code", kAnna, "stub-login", "annas-token"));

    const auto signedIn = codes.redeem("annas-code", "demobank", "stub-login");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->identity.user, "anna");
    EXPECT_EQ(signedIn->identity.email, "anna@example.org");
    EXPECT_EQ(signedIn->accessToken, "annas-token");
    EXPECT_FALSE(codes.redeem("annas-code", "demobank", "stub-login")) << "good once";
    EXPECT_EQ(codes.redeem("carls-code", "demobank", "stub-login").value_or(stand_in::Grant{}).identity.user, "carl");
}

TEST(StandInAuthCodes, APendingCodeIsNeverIssuedForAnotherAccount)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue("same", kCarl));
    EXPECT_FALSE(codes.issue("same", kAnna));
    EXPECT_FALSE(codes.issue("same", kCarl, "stub-login")) << "not even for the same account";
    EXPECT_FALSE(codes.issue("", kAnna));
    EXPECT_EQ(codes.redeem("same", "demobank", "any-client").value_or(stand_in::Grant{}).identity.user, "carl");
    EXPECT_TRUE(codes.issue("same", kAnna)) << "a spent code's value may come again";
}

// A code that does not fit is refused and stays pending for the request that fits.
TEST(StandInAuthCodes, OnlyTheRightTenantClientAndCodeRedeem)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue("annas-code", kAnna, "stub-subsequent-login"));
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
        EXPECT_FALSE(codes.redeem(c.code, c.tenant, c.client)) << c.what;
    EXPECT_TRUE(codes.redeem("annas-code", "demobank", "stub-subsequent-login"));
}

// The login by code of a known user (the token mode) takes only that user's code.
TEST(StandInAuthCodes, ALoginByCodeTakesOnlyTheUsersOwnCode)
{
    AuthCodes codes;
    ASSERT_TRUE(codes.issue("carls-code", kCarl));
    EXPECT_FALSE(codes.redeemFor("carls-code", "demobank", "anna"));
    EXPECT_FALSE(codes.redeemFor("carls-code", "otherbank", "carl"));
    EXPECT_TRUE(codes.redeemFor("carls-code", "demobank", "carl"));
    EXPECT_FALSE(codes.redeemFor("carls-code", "demobank", "carl")) << "good once";
}

} // namespace
