#include "app/features/home/home_actions.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace home {
namespace {

using authentication_domain::RemoveUserParams;
using domain_core::Either;
using domain_core::FailurePtr;

FailurePtr failure()
{
    return std::make_shared<domain_core::EventFailure>();
}

template <typename Params>
struct FakeBool : domain_core::UseCase<bool, Params>
{
    std::optional<bool> answer; // nothing: a failure
    int calls = 0;
    QCoro::Task<Either<bool>> call(Params) override
    {
        ++calls;
        if (answer)
            co_return Either<bool>(*answer);
        co_return Either<bool>(failure());
    }
};

// The fakes answer at once and QCoro's tasks start eagerly, so a task over them has
// finished when it is made; no event loop is needed.
void run(QCoro::Task<void> task)
{
    bool finished = false;
    auto capture = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        finished = true;
    };
    auto done = capture();
    EXPECT_TRUE(finished);
}

TEST(HomeActionsTest, LogoutAndRemovalResultsAreExamined)
{
    const struct
    {
        std::optional<bool> answer;
        bool failureShown;
    } cases[] = {{true, false}, {false, true}, {std::nullopt, true}};
    for (const auto& c : cases) {
        FakeBool<domain_core::NoParams> logout;
        logout.answer = c.answer;
        int restarts = 0;
        run(logoutAndRestart(logout, [&] { ++restarts; })); // nothing to show: nothing to do about it
        EXPECT_EQ(logout.calls, 1);
        EXPECT_EQ(restarts, 1); // the SDK restarts whatever the answer
        std::vector<std::string> shown;

        FakeBool<RemoveUserParams> remove;
        remove.answer = c.answer;
        shown.clear();
        restarts = 0;
        run(finishRemoveDevice(remove, "u1", "t1", [&] { shown.push_back("failure"); },
                                          [&] { ++restarts; }));
        EXPECT_EQ(remove.calls, 1);
        EXPECT_EQ(!shown.empty(), c.failureShown);
        EXPECT_EQ(restarts, c.failureShown ? 0 : 1); // removed: back to the start; not removed: stays
    }
}

// A use case that raises (the SDK gave up on its request or refused it): the logout still
// restarts, and the removal is one not done, told, never an error that ends the task.
TEST(HomeActionsTest, AUseCaseThatRaisesEndsAsARefusal)
{
    struct Raising : domain_core::UseCase<bool, domain_core::NoParams>
    {
        QCoro::Task<Either<bool>> call(domain_core::NoParams) override
        {
            throw std::runtime_error("no answer in time");
            co_return Either<bool>(true);
        }
    } logout;
    struct RaisingRemove : domain_core::UseCase<bool, RemoveUserParams>
    {
        QCoro::Task<Either<bool>> call(RemoveUserParams) override
        {
            throw std::runtime_error("no answer in time");
            co_return Either<bool>(true);
        }
    } remove;
    const auto finishes = [](QCoro::Task<void> task) {
        bool finished = false;
        auto capture = [&]() -> QCoro::Task<void> {
            try {
                co_await std::move(task);
                finished = true;
            } catch (const std::exception&) {
            }
        };
        auto done = capture();
        return finished;
    };
    int restarts = 0;
    EXPECT_TRUE(finishes(logoutAndRestart(logout, [&] { ++restarts; })));
    EXPECT_EQ(restarts, 1);
    std::vector<std::string> shown;
    restarts = 0;
    EXPECT_TRUE(finishes(finishRemoveDevice(remove, "u1", "t1", [&] { shown.push_back("failure"); },
                                            [&] { ++restarts; })));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(restarts, 0);
}

} // namespace
} // namespace home
