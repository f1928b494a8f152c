#include <algorithm>
#include <functional>
#include <memory>

#include <QStringList>
#include <QtGlobal>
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

// The SDK's user list: each user as (tenant, user), either may be absent.
fb::GetZelmorUserListResultEventT listed(std::vector<fb::UserIdentifierT> users, int32_t status = 0)
{
    fb::GetZelmorUserListResultEventT event;
    event.status = fb::fromValue<fb::StatusType>(status);
    event.userIdentifiers = std::move(users);
    return event;
}

const EventFailure& eventFailure(const domain_core::FailurePtr& failure)
{
    return dynamic_cast<const EventFailure&>(*failure);
}

// The warnings logged while it lives.
class WarningLog
{
public:
    WarningLog() : m_previous(qInstallMessageHandler(&WarningLog::keep)) { lines().clear(); }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    bool holds(const char* words) const { return !lines().filter(QString::fromLatin1(words)).isEmpty(); }
    std::string text() const { return lines().join('\n').toStdString(); }

private:
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            lines().append(message);
    }

    QtMessageHandler m_previous;
};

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
    sdk->answer(id(202), fb::ClearIamTokenCacheResultEventT{}); // the sign-in is undone
    sdk->answer(id(11), fb::StartSetUserIdToDeleteEventT{});
    sdk->answer(id(12), fb::DeleteUserResultEventT{});
    const auto unreadable = run(login.call({"CODE", "CLIENT", "T"}));
    ASSERT_TRUE(unreadable.isFailure());
    EXPECT_TRUE(eventFailure(unreadable.failure()).message().has_value());
    EXPECT_EQ(repository->signedInUser()->userId, "U2");

    sdk->fail(id(211), "gone");
    const auto failed = run(login.call({"", "CLIENT", "T"}));
    EXPECT_EQ(*failed.failure(), EventFailure("SetAuthorisationCodeEventT failed with error: Bad state: gone"));
}

// A sign-in whose wait the user left before the SDK's answer came (the application asked
// with the code, then the user went back): the repository keeps nothing of it, and where the
// SDK took the code it is signed in for nobody: its tokens are cleared as the logout clears
// them, for the user they name. A code the SDK refused leaves nothing to clear, and a wait left
// before the sign-in began sends nothing at all.
TEST_F(ServerDrivenFixture, ASignInTheUserLeftKeepsNothingAndLeavesTheSdkSignedInForNobody)
{
    Login login(*repository);
    sdk->answer(id(211), codeStatus(0));
    sdk->answer(id(207), claims({{"sub", "U1"}, {"tenantId", "T"}, {"email", "a"}}));
    ASSERT_TRUE(run(login.call({"CODE", "CLIENT", "T"})).isSuccess());
    ASSERT_EQ(repository->signedInUser()->userId, "U1");

    const struct
    {
        const char* what;
        int codeStatus;    // the SDK's answer to the code
        bool leftBefore;   // the wait was left before the sign-in began
        bool cleared;      // the SDK's tokens of the left sign-in's user are cleared
    } cases[] = {
        {"the SDK took the code", 0, false, true},
        {"the SDK refused the code", 50, false, false},
        {"left before the sign-in began", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk->answer(id(211), codeStatus(c.codeStatus));
        sdk->answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", "b"}}));
        sdk->answer(id(202), fb::ClearIamTokenCacheResultEventT{});
        const auto sentBefore = sdk->sent().size();
        std::stop_source wait;
        if (c.leftBefore)
            wait.request_stop();
        LoginParams params{"CODE2", "CLIENT", "T"};
        params.wait = wait.get_token();
        params.onDevice = {{"U2", "T"}}; // a returning user: signed out, not removed
        auto signIn = login.call(params); // the code goes out at once; the answer comes later
        wait.request_stop();
        const auto result = run(std::move(signIn));
        EXPECT_TRUE(result.isFailure()) << "a sign-in the user left succeeded";
        EXPECT_EQ(repository->signedInUser()->userId, "U1") << "a sign-in the user left was kept";
        const std::vector<int32_t> ids = sdk->sentIds();
        const std::vector<int32_t> sent(ids.begin() + static_cast<std::ptrdiff_t>(sentBefore), ids.end());
        if (c.leftBefore)
            EXPECT_TRUE(sent.empty());
        else if (c.cleared)
            EXPECT_EQ(sent, (std::vector<int32_t>{211, 207, 202}));
        else
            EXPECT_EQ(sent, std::vector<int32_t>{211});
        if (c.cleared) {
            const auto* clear = sdk->lastSent<fb::ClearIamTokenCacheEventT>();
            ASSERT_NE(clear, nullptr);
            EXPECT_EQ(clear->user, (fb::UserIdentifierT{"T", "U2"}));
        }
    }
}

// A first sign-in activates its user on the device. Where the user left it while the SDK took
// the code, the device is left as it was found: a user the SDK activated for the left sign-in
// who was not on the device when it began is removed again (else the next start lists an entry
// with no address, whose sign-in can never succeed); a user who was there stays, and so does one
// whose id the device lists without a tenant. A sign-in whose user no token names finds it in
// the SDK's user list, and a removal the SDK refuses or fails is still a left sign-in for the
// caller.
TEST_F(ServerDrivenFixture, ASignInTheUserLeftRemovesOnlyTheUserItBroughtOntoTheDevice)
{
    Login login(*repository);
    const struct
    {
        const char* what;
        std::vector<DeviceUser> onDevice;
        bool named;          // the SDK's tokens name the left sign-in's user
        int removalAnswer;   // 0: removed, 1: refused, 2: the send fails
        bool removed;        // the user U2 of tenant T is removed
    } cases[] = {
        {"the first user of the device", {}, true, 0, true},
        {"a further user", {{"U1", "T"}}, true, 0, true},
        {"the same user id in another tenant", {{"U2", "OTHER"}}, true, 0, true},
        {"a user already on the device", {{"U1", "T"}, {"U2", "T"}}, true, 0, false},
        // a start may list a user without a tenant: that user may be this one, and stays
        {"a user listed without a tenant", {{"U2", ""}}, true, 0, false},
        {"a user whom no token names", {}, false, 0, true},
        {"the SDK refuses the removal", {}, true, 1, true},
        {"the removal fails", {}, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk->answer(id(211), codeStatus(0));
        if (c.named)
            sdk->answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", "b"}}));
        else
            sdk->fail(id(207), "no token");
        sdk->answer(id(202), fb::ClearIamTokenCacheResultEventT{});
        if (!c.named)
            sdk->answer(id(271), listed({{"T", "U2"}}));
        if (c.removed && c.removalAnswer == 2) {
            sdk->fail(id(11), "gone");
        } else if (c.removed) {
            sdk->answer(id(11), fb::StartSetUserIdToDeleteEventT{});
            fb::DeleteUserResultEventT deleted;
            deleted.status = fb::fromValue<fb::StatusType>(c.removalAnswer == 0 ? 0 : 50);
            sdk->answer(id(12), deleted);
        }
        const auto sentBefore = sdk->sent().size();
        std::stop_source wait;
        LoginParams params{"CODE", "CLIENT", "T"};
        params.wait = wait.get_token();
        params.onDevice = c.onDevice;
        auto signIn = login.call(params); // the code goes out at once; the answer comes later
        wait.request_stop();
        const auto result = run(std::move(signIn));
        EXPECT_TRUE(result.isFailure()) << "a sign-in the user left succeeded";
        const std::vector<int32_t> ids = sdk->sentIds();
        const std::vector<int32_t> sent(ids.begin() + static_cast<std::ptrdiff_t>(sentBefore), ids.end());
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + 3), (std::vector<int32_t>{211, 207, 202}))
            << "the user was removed before the session was ended";
        const bool askedToRemove = std::find(sent.begin(), sent.end(), 11) != sent.end();
        EXPECT_EQ(askedToRemove, c.removed);
        if (c.removed && c.removalAnswer != 2) {
            const auto* removal = sdk->lastSent<fb::ProvideSetUserIdToDeleteEventT>();
            ASSERT_NE(removal, nullptr);
            EXPECT_EQ(*removal->userIdentifier, (fb::UserIdentifierT{"T", "U2"}));
        }
    }
}

// A sign-in whose claims can never be read (the identity server issued the code, the SDK took
// it and activated its user, every claims request fails) cannot name its user from a token.
// The undo then asks the SDK for its users: the one it added is the one of the sign-in's tenant
// that the device did not have when the sign-in began, and only that one is removed again. A
// user who was there is never removed, neither is one of another tenant nor one listed without
// a tenant; where the list cannot be read, or holds several new users of the tenant (which of
// them this sign-in added cannot be told), nobody is removed, and the log says why.
TEST(ServerDrivenSignInUndo, AUserNoTokenNamesIsFoundInTheSdksUserList)
{
    using Script = std::function<void(ScriptedWrapper&)>;
    const auto answers = [](fb::GetZelmorUserListResultEventT list) {
        return Script([list](ScriptedWrapper& sdk) { sdk.answer(id(271), list); });
    };
    const struct
    {
        const char* what;
        std::vector<DeviceUser> onDevice; // the users there when the sign-in began
        Script list;                      // the SDK's answer to the user list
        std::optional<fb::UserIdentifierT> removed;
        bool logged; // the log says why nobody was removed
    } cases[] = {
        {"the first user of the device", {}, answers(listed({{"T", "U2"}})), fb::UserIdentifierT{"T", "U2"}, false},
        {"a further user", {{"U1", "T"}}, answers(listed({{"T", "U1"}, {"T", "U2"}})), fb::UserIdentifierT{"T", "U2"},
         false},
        {"a further user listed first", {{"U1", "T"}}, answers(listed({{"T", "U2"}, {"T", "U1"}})),
         fb::UserIdentifierT{"T", "U2"}, false},
        {"a new user listed twice", {}, answers(listed({{"T", "U2"}, {"T", "U2"}})), fb::UserIdentifierT{"T", "U2"},
         false},
        {"the user was on the device already", {{"U1", "T"}, {"U2", "T"}},
         answers(listed({{"T", "U1"}, {"T", "U2"}})), std::nullopt, false},
        {"the SDK added nobody", {{"U1", "T"}}, answers(listed({{"T", "U1"}})), std::nullopt, false},
        {"the list is empty", {}, answers(listed({})), std::nullopt, false},
        {"the list has no users at all", {}, answers(fb::GetZelmorUserListResultEventT{}), std::nullopt, false},
        {"a new user of another tenant", {{"U1", "T"}}, answers(listed({{"T", "U1"}, {"OTHER", "U2"}})),
         std::nullopt, false},
        {"a new user listed without a tenant", {}, answers(listed({{std::nullopt, "U2"}, {"", "U3"}})), std::nullopt,
         false},
        {"a new entry without a user id", {}, answers(listed({{"T", std::nullopt}, {"T", ""}})), std::nullopt, false},
        // a start may list a user without a tenant: that user may be this one, and stays
        {"the user's id was on the device without a tenant", {{"U2", ""}}, answers(listed({{"T", "U2"}})),
         std::nullopt, false},
        {"two new users of the tenant", {{"U1", "T"}}, answers(listed({{"T", "U1"}, {"T", "U2"}, {"T", "U3"}})),
         std::nullopt, true},
        {"the list is answered with a failure status", {}, answers(listed({{"T", "U2"}}, 39)), std::nullopt, true},
        {"the list request fails", {}, [](ScriptedWrapper& sdk) { sdk.fail(id(271), "gone"); }, std::nullopt, true},
        {"the list request gets another answer", {},
         [](ScriptedWrapper& sdk) { sdk.answer(id(271), fb::ClearIamTokenCacheResultEventT{}); }, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScriptedSdk scripted;
        AuthRepoImpl repository(*scripted.repo);
        auto& sdk = *scripted.sdk;
        sdk.answer(id(211), codeStatus(0));
        sdk.fail(id(207), "claims unreadable");
        sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
        c.list(sdk);
        sdk.answer(id(11), fb::StartSetUserIdToDeleteEventT{});
        sdk.answer(id(12), fb::DeleteUserResultEventT{});
        WarningLog log;

        LoginParams params{"CODE", "CLIENT", "T"};
        params.onDevice = c.onDevice;
        const auto result = run(Login(repository).call(params));

        ASSERT_TRUE(result.isFailure()) << "the sign-in succeeded";
        EXPECT_FALSE(repository.signedInUser().has_value()) << "a failed sign-in was kept";
        std::vector<int32_t> expected{211, 207, 207, 202, 271};
        if (c.removed)
            expected.insert(expected.end(), {11, 12});
        EXPECT_EQ(sdk.sentIds(), expected) << "the tokens are cleared first, then the list is read";
        EXPECT_EQ(sdk.lastSent<fb::ClearIamTokenCacheEventT>()->user, (fb::UserIdentifierT{"T", std::nullopt}));
        if (c.removed) {
            const auto* removal = sdk.lastSent<fb::ProvideSetUserIdToDeleteEventT>();
            ASSERT_NE(removal, nullptr);
            EXPECT_EQ(*removal->userIdentifier, *c.removed);
        }
        EXPECT_EQ(log.holds("removes nobody"), c.logged) << log.text();
    }
}

// Every road out of a sign-in after the SDK took its code ends in the same undo: the SDK is
// signed in for nobody (its tokens cleared for the user they name, else for the tenant) and a
// user it activated who was not on the device when the sign-in began is removed again, named
// by id and tenant alone: by its tokens, else as the one user of the tenant that the SDK's user
// list holds and the device did not. Without it a sign-in whose claims cannot be read leaves a
// user on the device whom the next start offers without a name, and whose sign-in can never
// succeed. Where the SDK refused the code, or its hand-over failed without saying whether it
// took it, nothing is undone unless the user left.
TEST(ServerDrivenSignInRoads, EveryRoadOutAfterTheSdkTookTheCodeUndoesTheSignIn)
{
    using Script = std::function<void(ScriptedWrapper&)>;
    const auto taken = [](auto& sdk) { sdk.answer(id(211), codeStatus(0)); };
    const auto named = claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", "b"}});
    const struct
    {
        const char* what;
        Script script;    // the SDK's answers up to the undo
        bool left;        // the user leaves the wait while the SDK takes the code
        bool undone;      // the tokens are cleared (and the user removed where new)
        bool userNamed;   // the tokens name U2 of tenant T (else the tenant alone, and the list tells)
        std::vector<int32_t> upToTheUndo; // the requests before the sign-out
    } cases[] = {
        {"the claims name no e-mail address",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"given_name", "Ben"}}));
         },
         false, true, true, {211, 207}},
        {"the claims' e-mail address is not a text",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", std::nullopt}}));
         },
         false, true, true, {211, 207}},
        // the stand-in's claims of a code issued without an address: a user whose entry the
        // next start offers without a name, and whose returning sign-in names nobody
        {"the claims' e-mail address is empty",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", ""}}));
         },
         false, true, true, {211, 207}},
        {"the claims' user id is empty",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), claims({{"sub", ""}, {"tenantId", "T"}, {"email", "b"}}));
         },
         false, true, false, {211, 207, 207}},
        {"the claims request fails, a second one names the user",
         [&](auto& sdk) {
             taken(sdk);
             sdk.fail(id(207), "gone");
             sdk.answer(id(207), named);
         },
         false, true, true, {211, 207, 207}},
        {"the claims request gets another answer (raises), a second one names the user",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), fb::ClearIamTokenCacheResultEventT{});
             sdk.answer(id(207), named);
         },
         false, true, true, {211, 207, 207}},
        {"the claims cannot be read at all",
         [&](auto& sdk) {
             taken(sdk);
             sdk.fail(id(207), "gone");
         },
         false, true, false, {211, 207, 207}},
        {"the claims name nobody",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), claims({{"email", "b"}}));
         },
         false, true, false, {211, 207, 207}},
        {"left while the SDK takes the code",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), named);
         },
         true, true, true, {211, 207}},
        {"left, the SDK's claims unreadable",
         [&](auto& sdk) {
             taken(sdk);
             sdk.answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}}));
         },
         true, true, true, {211, 207}},
        {"the SDK refused the code", [](auto& sdk) { sdk.answer(id(211), codeStatus(50)); }, false, false, false,
         {211}},
        {"the hand-over of the code failed", [](auto& sdk) { sdk.fail(id(211), "gone"); }, false, false, false,
         {211}},
    };
    for (const auto& c : cases) {
        for (const bool wasOnDevice : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (wasOnDevice ? ", a user already on the device" : ", a new user"));
            test_support::ScriptedSdk scripted; // a fresh SDK: no answer of another case is left over
            AuthRepoImpl repository(*scripted.repo);
            auto& sdk = *scripted.sdk;
            c.script(sdk);
            sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
            sdk.answer(id(271), wasOnDevice ? listed({{"T", "U1"}, {"T", "U2"}}) : listed({{"T", "U2"}}));
            sdk.answer(id(11), fb::StartSetUserIdToDeleteEventT{});
            sdk.answer(id(12), fb::DeleteUserResultEventT{});

            std::stop_source wait;
            LoginParams params{"CODE", "CLIENT", "T"};
            params.wait = wait.get_token();
            if (wasOnDevice)
                params.onDevice = {{"U1", "T"}, {"U2", "T"}};
            auto signIn = Login(repository).call(params); // the code goes out at once; the answer comes later
            if (c.left)
                wait.request_stop();
            const auto result = run(std::move(signIn));
            ASSERT_TRUE(result.isFailure()) << "the sign-in succeeded";
            EXPECT_FALSE(repository.signedInUser().has_value()) << "a failed sign-in was kept";
            if (!c.left)
                EXPECT_NE(*result.failure(), EventFailure("The user left the sign-in"));

            std::vector<int32_t> expected = c.upToTheUndo;
            if (c.undone)
                expected.push_back(202);
            if (c.undone && !c.userNamed)
                expected.push_back(271);
            if (c.undone && !wasOnDevice)
                expected.insert(expected.end(), {11, 12});
            EXPECT_EQ(sdk.sentIds(), expected);
            if (c.undone) {
                const auto* clear = sdk.lastSent<fb::ClearIamTokenCacheEventT>();
                EXPECT_NE(clear, nullptr) << "the SDK was left signed in";
                if (clear)
                    EXPECT_EQ(clear->user, c.userNamed ? (fb::UserIdentifierT{"T", "U2"})
                                                       : (fb::UserIdentifierT{"T", std::nullopt}));
            }
            if (c.undone && !wasOnDevice) {
                const auto* removal = sdk.lastSent<fb::ProvideSetUserIdToDeleteEventT>();
                EXPECT_NE(removal, nullptr) << "the user the sign-in activated stayed on the device";
                if (removal)
                    EXPECT_EQ(*removal->userIdentifier, (fb::UserIdentifierT{"T", "U2"}));
            }
        }
    }
}

// The user leaves a sign-in whose answer is slow and signs in again at once: the new sign-in
// reaches the SDK only once the left one has ended, its sign-out included, so that sign-out
// never ends the new sign-in's session, and the new sign-in is the one kept.
TEST_F(ServerDrivenFixture, ASignInAfterALeftOneIsNotSignedOutByIt)
{
    Login login(*repository);
    sdk->answer(id(211), codeStatus(0));
    sdk->answer(id(207), claims({{"sub", "U1"}, {"tenantId", "T"}, {"email", "a"}}));
    sdk->answer(id(202), fb::ClearIamTokenCacheResultEventT{});
    sdk->answer(id(211), codeStatus(0));
    sdk->answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", "b"}}));
    std::stop_source left;
    LoginParams first{"CODE1", "CLIENT", "T"};
    first.wait = left.get_token();
    first.onDevice = {{"U1", "T"}};
    auto leftSignIn = login.call(first);
    left.request_stop();
    auto signIn = login.call({"CODE2", "CLIENT", "T"});
    EXPECT_TRUE(run(std::move(leftSignIn)).isFailure());
    const auto result = run(std::move(signIn));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().userId, "U2");
    EXPECT_EQ(repository->signedInUser()->userId, "U2");
    EXPECT_EQ(sdk->sentIds(), (std::vector<int32_t>{211, 207, 202, 211, 207}))
        << "the left sign-in's sign-out came after the new sign-in's code";
}

// Every way a sign-in ends hands the SDK on to the next one (a refusal, an SDK that raises at
// the code or at the claims, claims that name nobody, a sign-in the user left on any of these
// roads, or before it began): the next sign-in reaches the SDK at once and signs its user in.
TEST_F(ServerDrivenFixture, EveryEndOfASignInLetsTheNextOneThrough)
{
    Login login(*repository);
    const struct
    {
        const char* what;
        std::function<void(test_support::ScriptedWrapper&)> script; // the SDK's answers to the first
        bool left;
    } cases[] = {
        {"refused", [](auto& sdk) { sdk.answer(id(211), codeStatus(50)); }, false},
        {"raised at the code", [](auto& sdk) { sdk.fail(id(211), "gone"); }, false},
        {"raised at the claims (undone)",
         [](auto& sdk) {
             sdk.answer(id(211), codeStatus(0));
             sdk.fail(id(207), "gone");
             sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
             sdk.answer(id(271), listed({}));
         },
         false},
        {"claims naming nobody (undone)",
         [](auto& sdk) {
             sdk.answer(id(211), codeStatus(0));
             sdk.answer(id(207), claims({{"sub", "U1"}}));
             sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
             sdk.answer(id(271), listed({}));
         },
         false},
        {"no token names its user, the new one removed again",
         [](auto& sdk) {
             sdk.answer(id(211), codeStatus(0));
             sdk.fail(id(207), "gone");
             sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
             sdk.answer(id(271), listed({{"T", "U1"}}));
             sdk.answer(id(11), fb::StartSetUserIdToDeleteEventT{});
             sdk.answer(id(12), fb::DeleteUserResultEventT{});
         },
         false},
        {"left, taken (the new user removed again)", [](auto& sdk) {
             sdk.answer(id(211), codeStatus(0));
             sdk.answer(id(207), claims({{"sub", "U1"}, {"tenantId", "T"}, {"email", "a"}}));
             sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
             sdk.answer(id(11), fb::StartSetUserIdToDeleteEventT{});
             sdk.answer(id(12), fb::DeleteUserResultEventT{});
         },
         true},
        {"left, taken, the removal failing", [](auto& sdk) {
             sdk.answer(id(211), codeStatus(0));
             sdk.answer(id(207), claims({{"sub", "U1"}, {"tenantId", "T"}, {"email", "a"}}));
             sdk.answer(id(202), fb::ClearIamTokenCacheResultEventT{});
             sdk.fail(id(11), "gone");
         },
         true},
        {"left, raised everywhere", [](auto& sdk) {
             sdk.fail(id(211), "gone");
             sdk.fail(id(207), "gone");
             sdk.fail(id(202), "gone");
             sdk.fail(id(271), "gone");
         },
         true},
        {"left before it began", [](auto&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.script(*sdk);
        std::stop_source wait;
        if (std::string(c.what) == "left before it began")
            wait.request_stop();
        LoginParams params{"CODE1", "CLIENT", "T"};
        params.wait = wait.get_token();
        auto first = login.call(params);
        if (c.left)
            wait.request_stop();
        EXPECT_TRUE(run(std::move(first)).isFailure());
        sdk->answer(id(211), codeStatus(0));
        sdk->answer(id(207), claims({{"sub", "U2"}, {"tenantId", "T"}, {"email", "b"}}));
        auto next = login.call({"CODE2", "CLIENT", "T"});
        test_support::drainEvents();
        EXPECT_EQ(sdk->lastSent<fb::SetAuthorisationCodeEventT>()->authorisationCode, "CODE2")
            << "the next sign-in waits for a turn that is not handed on";
        const auto result = run(std::move(next));
        ASSERT_TRUE(result.isSuccess());
        EXPECT_EQ(repository->signedInUser()->userId, "U2");
    }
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
