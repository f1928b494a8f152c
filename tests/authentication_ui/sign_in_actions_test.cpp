#include "authentication_ui/sign_in_actions.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace authentication_ui {
namespace {

using authentication_domain::LoginParams;
using authentication_domain::User;
using domain_core::Either;

struct FakeLogin : LoginUseCase
{
    std::vector<LoginParams> calls;
    QCoro::Task<Either<User>> call(LoginParams params) override
    {
        calls.push_back(params);
        co_return Either<User>(User{"u1", params.tenantId, "Ann", "Lee", "ann@example.com"});
    }
};

headless_v2::HeadlessV2ConfigModel config()
{
    return headless_v2::HeadlessV2ConfigModel::fromJsonText(
        R"({"useHeadlessV2":true,"redirectUrl":"r","baseAuthUrl":"b","scope":"s","clientIds":{"login":"c0",)"
        R"("subsequentLogin":"c1","removeDevice":"c2","changePin":"c3","removeUserAuth":"c4","forgotPin":"c5"}})");
}

// The fakes answer at once and QCoro's tasks start eagerly, so a task over them has
// finished when it is made; no event loop is needed.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto capture = [&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); };
    auto done = capture();
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
}

TEST(SignInActionsTest, SignInSendsTheCodeWithTheFlowsClientIdAndNeverAnEmptyCode)
{
    FakeLogin login;
    const auto signedIn = run(completeSignIn(login, config(), headless_v2::JsonFormScope::subsequentLogin,
                                             std::string("CODE"), "tenant"));
    ASSERT_TRUE(signedIn.isSuccess());
    ASSERT_EQ(login.calls.size(), 1u);
    EXPECT_EQ(login.calls[0], (LoginParams{"CODE", "c1", "tenant"}));

    for (const auto& code : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto failed = run(completeSignIn(login, config(), headless_v2::JsonFormScope::login, code, "tenant"));
        EXPECT_TRUE(failed.isFailure());
    }
    EXPECT_EQ(login.calls.size(), 1u); // nothing more reached the SDK
}

// A use case that raises (the SDK gave up on its request, or refused it) is a failed sign-in
// or a removal not done, never an error that ends the caller's task.
TEST(SignInActionsTest, AUseCaseThatRaisesIsAFailure)
{
    struct RaisingLogin : LoginUseCase
    {
        QCoro::Task<Either<User>> call(LoginParams) override
        {
            throw std::runtime_error("no answer in time");
            co_return Either<User>(User{});
        }
    } login;
    struct RaisingRemove : RemoveUserUseCase
    {
        QCoro::Task<Either<bool>> call(authentication_domain::RemoveUserParams) override
        {
            throw std::runtime_error("no answer in time");
            co_return Either<bool>(true);
        }
    } remove;
    // what the caller sees: "failure", "success" or "raised"
    const auto outcome = [](auto task) -> std::string {
        std::string seen = "unfinished";
        auto capture = [&]() -> QCoro::Task<void> {
            try {
                const auto result = co_await std::move(task);
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(result)>, bool>)
                    seen = result ? "success" : "failure";
                else
                    seen = result.isFailure() ? "failure" : "success";
            } catch (const std::exception&) {
                seen = "raised";
            }
        };
        auto done = capture();
        return seen;
    };
    EXPECT_EQ(outcome(completeSignIn(login, config(), headless_v2::JsonFormScope::login, std::string("CODE"), "t")),
              "failure");
    EXPECT_EQ(outcome(removeUser(remove, "u1", "t")), "failure");
}

} // namespace
} // namespace authentication_ui
