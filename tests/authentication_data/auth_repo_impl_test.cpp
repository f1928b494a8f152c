#include <memory>

#include <gtest/gtest.h>

#include "authentication_data/auth_repo_impl.h"
#include "authentication_data/user_model.h"
#include "authentication_domain/use_cases.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "support/scripted_sdk.h"

namespace {

using namespace authentication_domain;
using authentication_data::AuthRepoImpl;
using authentication_data::UserModel;
using domain_core::EventFailure;
namespace fb = sdk_wrapper::fb_generated;
using test_support::run;
using test_support::ScriptedWrapper;

constexpr auto id = test_support::eventId;

fb::GetIamAccessTokenClaimsResultEventT claims(std::vector<fb::LoginTokenClaimT> list)
{
    fb::GetIamAccessTokenClaimsResultEventT event;
    event.claims = std::move(list);
    return event;
}

fb::SetAuthorisationCodeResultEventT codeStatus(int32_t status)
{
    fb::SetAuthorisationCodeResultEventT event;
    event.status = fb::fromValue<fb::StatusType>(status);
    return event;
}

const EventFailure& eventFailure(const domain_core::FailurePtr& failure)
{
    return dynamic_cast<const EventFailure&>(*failure);
}

struct ServerDrivenFixture : testing::Test, test_support::ScriptedSdk
{
    std::unique_ptr<AuthRepoImpl> repository = std::make_unique<AuthRepoImpl>(*repo);
};

TEST(UserModelTest, RequiredAndOptionalClaims)
{
    const auto user = UserModel::fromMap({{"sub", "U"}, {"tenantId", "T"}, {"email", "u@bank.example"}});
    EXPECT_EQ(user, (User{"U", "T", "", "", "u@bank.example"}));
    EXPECT_EQ(UserModel::fromMap({{"sub", "U"}, {"tenantId", "T"}, {"email", "e"}, {"given_name", "Anna"},
                                  {"family_name", "Muster"}}),
              (User{"U", "T", "Anna", "Muster", "e"}));
    EXPECT_THROW(UserModel::fromMap({{"sub", "U"}, {"tenantId", "T"}}), common::ArgumentError);
    EXPECT_THROW(UserModel::fromMap({{"sub", "U"}, {"tenantId", "T"}, {"email", std::nullopt}}),
                 common::ArgumentError);
}

TEST_F(ServerDrivenFixture, LoginKeepsTheUserAndAFailedOneKeepsThePrevious)
{
    Login login(*repository);
    sdk->answer(id(211), codeStatus(0));
    sdk->answer(id(207), claims({{"sub", "U1"}, {"tenantId", "T"}, {"email", "a"}}));
    sdk->answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", "b"}}));
    ASSERT_TRUE(run(login.call({"CODE", "CLIENT", "T"})).isSuccess());
    const auto* sent = sdk->lastSent<fb::SetAuthorisationCodeEventT>();
    EXPECT_EQ(sent->tenantId, "T");
    EXPECT_EQ(sent->authorisationCode, "CODE");
    EXPECT_EQ(sent->clientId, "CLIENT");
    EXPECT_EQ(repository->signedInUser()->userId, "U1");
    ASSERT_TRUE(run(login.call({"CODE", "CLIENT", "T"})).isSuccess());
    EXPECT_EQ(repository->signedInUser()->userId, "U2");

    sdk->answer(id(211), codeStatus(50));
    const auto refused = run(login.call({"CODE", "CLIENT", "T"}));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(eventFailure(refused.failure()).message(), std::nullopt);

    sdk->answer(id(211), codeStatus(0));
    sdk->answer(id(207), claims({{"sub", "U3"}, {"tenantId", "T"}}));
    const auto unreadable = run(login.call({"CODE", "CLIENT", "T"}));
    ASSERT_TRUE(unreadable.isFailure());
    EXPECT_TRUE(eventFailure(unreadable.failure()).message().has_value());
    EXPECT_EQ(repository->signedInUser()->userId, "U2");

    sdk->fail(id(211), "gone");
    const auto failed = run(login.call({"", "CLIENT", "T"}));
    EXPECT_EQ(*failed.failure(), EventFailure("SetAuthorisationCodeEventT failed with error: Bad state: gone"));
}

TEST_F(ServerDrivenFixture, LogoutClearsTheSignedInUsersTokens)
{
    Logout logout(*repository);
    sdk->answer(id(202), fb::ClearIamTokenCacheResultEventT{});
    EXPECT_TRUE(run(logout.call()).value());
    const auto* clear = sdk->lastSent<fb::ClearIamTokenCacheEventT>();
    EXPECT_EQ(clear->user, (fb::UserIdentifierT{std::nullopt, std::nullopt})) << "nobody signed in yet";

    sdk->answer(id(211), codeStatus(0));
    sdk->answer(id(207), claims({{"sub", "U"}, {"tenantId", "T"}, {"email", "e"}}));
    ASSERT_TRUE(run(Login(*repository).call({"C", "I", "T"})).isSuccess());
    EXPECT_TRUE(run(logout.call()).value());
    EXPECT_EQ(sdk->lastSent<fb::ClearIamTokenCacheEventT>()->user, (fb::UserIdentifierT{"T", "U"}));
}

TEST_F(ServerDrivenFixture, RemoveUserSendsTenantThenUser)
{
    sdk->answer(id(11), fb::StartSetUserIdToDeleteEventT{});
    sdk->answer(id(12), fb::DeleteUserResultEventT{});
    EXPECT_TRUE(run(RemoveUser(*repository).call({"U", "T"})).value());
    EXPECT_EQ(sdk->lastSent<fb::ProvideSetUserIdToDeleteEventT>()->userIdentifier, (fb::UserIdentifierT{"T", "U"}));

    sdk->fail(id(11), "gone");
    const auto failed = run(RemoveUser(*repository).call({"U", "T"}));
    EXPECT_EQ(*failed.failure(), EventFailure("DeleteUserEventT failed with error: Bad state: gone"));
}

} // namespace
