#include "app/init/app_init_bloc.h"
#include "bloc/manual_clock.h"
#include "fake_sdk.h"
#include "plinquet/plinquet.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"

#include <gtest/gtest.h>

#include "support/core_application.h"

#include <QCoreApplication>

#include <deque>

using namespace app;
using namespace app_init_test;
using namespace std::chrono_literals;
using sdk_handler::AuthState;
using sdk_handler::SdkInitResponseModel;
using sdk_handler::UserIdModel;

namespace {

UserIdModel user(std::string id, std::string tenant = "t1")
{
    return UserIdModel{std::move(id), std::move(tenant)};
}

// Answers each start or restart with the next scripted result after its own delay.
class FakeStarter final : public SdkStarter
{
public:
    struct Answer
    {
        std::optional<SdkInitResponseModel> result;
        std::chrono::milliseconds after{10};
        bool raises = false;
    };

    explicit FakeStarter(bloc::Clock& clock) : m_clock(clock) {}

    std::deque<Answer> answers;
    int starts = 0;
    int restarts = 0;
    // When set, each start takes its turn at the SDK's session for its whole dialogue, as the
    // repository's start and restart do, and says when it has it.
    bloc::AsyncMutex* turns = nullptr;

    QCoro::Task<std::optional<SdkInitResponseModel>> initSdk(std::function<void()> onTurn) override
    {
        ++starts;
        co_return co_await next(std::move(onTurn));
    }
    QCoro::Task<std::optional<SdkInitResponseModel>> restartSdk(std::function<void()> onTurn) override
    {
        ++restarts;
        co_return co_await next(std::move(onTurn));
    }

private:
    QCoro::Task<std::optional<SdkInitResponseModel>> next(std::function<void()> onTurn)
    {
        const Answer answer = answers.front();
        answers.pop_front();
        if (answer.raises)
            throw common::StateError("\"windowsAppName\" is missing from zelmor_config.json");
        std::optional<bloc::AsyncMutex::Turn> turn;
        if (turns) {
            auto taken = co_await turns->lock();
            turn.emplace(std::move(taken));
        }
        if (onTurn)
            onTurn();
        co_await bloc::delay(m_clock, answer.after);
        co_return answer.result;
    }

    bloc::Clock& m_clock;
};

class FakeNavigator final : public LoginPromptNavigator
{
public:
    bool loggedIn = false;
    std::vector<std::vector<UserDetailsPtr>> shown;
    bool isUserLoggedIn() const override { return loggedIn; }
    void showLogin(std::vector<UserDetailsPtr> users) override { shown.push_back(std::move(users)); }
};

class FixedHostName final : public plinquet::PlinquetPlatform
{
public:
    QCoro::Task<std::optional<std::string>> getDeviceName() override { co_return std::string("DESKTOP-1"); }
};

std::string kindOf(const AppInitState& state)
{
    static const char* const names[] = {"NotInitialized", "Initializing", "InitFailed",
                                        "ActivationRequired", "LoginRequired", "LoggedIn"};
    return names[state.index()];
}

std::vector<std::string> idsOf(const LoginRequired& state)
{
    std::vector<std::string> ids;
    for (const auto& u : state.users)
        ids.push_back(u->tenantId + "/" + u->userId + (u->email.empty() ? "" : " <" + u->email + ">"));
    return ids;
}

class AppInitBlocTest : public ::testing::Test
{
protected:
    AppInitBlocTest() { test_support::coreApplication(); }

    std::unique_ptr<AppInitBloc> make(bool pinMode = true, bool withDeviceName = false, bool renameOnLoginResult = false)
    {
        if (withDeviceName) {
            plinquet::PlinquetPlatform::setInstance(std::make_unique<FixedHostName>());
            deviceNames = std::make_unique<device_name::DeviceNameService>(repo);
        }
        AppInitServices services{starter, repo, api, listener, navigator, deviceNames.get(), "t1", pinMode, {}};
        if (renameOnLoginResult)
            services.deviceInfoWithRandomNumbers = [] { return std::string("DESKTOP-1407"); };
        auto holder = std::make_unique<AppInitBloc>(std::move(services));
        QObject::connect(holder.get(), &bloc::BlocBase::stateChanged, holder.get(),
                         [this, h = holder.get()] { states.push_back(h->state()); });
        QObject::connect(holder.get(), &bloc::BlocBase::handlerFailed, holder.get(),
                         [this](const QString& message) { errors.push_back(message.toStdString()); });
        return holder;
    }

    // The SDK's session held as a sign-in holds it while it is being undone; the turn's reset()
    // lets it go. The session must be free: it is taken at once.
    std::optional<bloc::AsyncMutex::Turn> sessionHeldBySignIn()
    {
        std::optional<bloc::AsyncMutex::Turn> signIn;
        auto take = [&]() -> QCoro::Task<> {
            auto taken = co_await repo.turns.lock();
            signIn.emplace(std::move(taken));
        };
        auto taking = take();
        EXPECT_TRUE(signIn.has_value());
        return signIn;
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const auto& s : states)
            out.push_back(kindOf(s));
        return out;
    }

    void deliver(const sdk_wrapper::fb_generated::EventT& event)
    {
        api.notifyObservers(event);
        QCoreApplication::processEvents(); // listener streams deliver on the event loop
    }

    bloc::ManualClock clock;
    FakeSdkRepo repo{clock};
    FakeStarter starter{clock};
    FakeNavigator navigator;
    sdk_handler::CorvaneApi api{std::make_unique<SilentWrapper>()};
    sdk_handler::AuthEventListener listener;
    std::unique_ptr<device_name::DeviceNameService> deviceNames;
    std::vector<AppInitState> states;
    std::vector<std::string> errors;
};

TEST(LatestUserFirstTest, OrdersByTheLatestUserAndKeepsEveryOtherUser)
{
    struct Case
    {
        const char* name;
        std::vector<UserIdModel> users;
        std::string latest;
        std::vector<UserIdModel> expected;
    };
    const std::vector<Case> cases = {
        {"second of three", {user("a"), user("b"), user("c")}, "b", {user("b"), user("a"), user("c")}},
        {"first stays", {user("a"), user("b")}, "a", {user("a"), user("b")}},
        {"unlisted id", {user("a"), user("b")}, "x", {user("a"), user("b")}},
        {"empty id", {user("a"), user("b")}, "", {user("a"), user("b")}},
        // one id under two tenants: ours goes first, the other stays listed
        {"two tenants", {user("a"), user("b", "t2"), user("b")}, "b", {user("b"), user("a"), user("b", "t2")}},
        {"other tenant only", {user("a"), user("b", "t2")}, "b", {user("b", "t2"), user("a")}},
        {"no users", {}, "a", {}},
        // the SDK lists one user of one tenant twice: listed once, in its first place
        {"same tenant twice", {user("a"), user("b"), user("a")}, "", {user("a"), user("b")}},
        {"same tenant twice, latest", {user("a"), user("b"), user("b")}, "b", {user("b"), user("a")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latestUserFirst(c.users, c.latest, "t1"), c.expected) << c.name;
}

TEST_F(AppInitBlocTest, StartResultsBecomeTheirStates)
{
    struct Case
    {
        const char* name;
        FakeStarter::Answer answer;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // the SDK failed the start or did not answer it within its time: a failure with a way back
        {"no result", {std::nullopt}, {"Initializing", "InitFailed"}},
        {"activation", {SdkInitResponseModel{AuthState::activationRequired, {}}}, {"Initializing", "ActivationRequired"}},
        {"login", {SdkInitResponseModel{AuthState::loginRequired, {user("a")}}}, {"Initializing", "LoginRequired"}},
        // a login without users: activation is the only way on
        {"login without users", {SdkInitResponseModel{AuthState::loginRequired, {}}}, {"Initializing", "ActivationRequired"}},
        // an unusable answer or start data ends in an error state, not in initialising for ever
        {"user without tenant", {SdkInitResponseModel{AuthState::loginRequired, {UserIdModel{"a", std::nullopt}}}},
         {"Initializing", "InitFailed"}},
        {"start data missing", {std::nullopt, 10ms, true}, {"Initializing", "InitFailed"}},
    };
    for (const auto& c : cases) {
        states.clear();
        auto holder = make();
        starter.answers = {c.answer};
        holder->add(InitAppSdk{});
        clock.advance(1s);
        EXPECT_EQ(kinds(), c.expected) << c.name << (std::holds_alternative<AppSdkInitFailed>(states.back()) ? std::get<AppSdkInitFailed>(states.back()).message : "");
    }
    ASSERT_TRUE(std::holds_alternative<AppSdkInitFailed>(states.back()));
    EXPECT_EQ(std::get<AppSdkInitFailed>(states.back()).message,
              "Bad state: \"windowsAppName\" is missing from zelmor_config.json");
    EXPECT_EQ(starter.starts, 6);
}

// A start or restart the SDK failed or left unanswered ends in the failed state, which says which
// of the two it was: the way back repeats it. Never the state of a start that was never asked
// for, which leads nowhere and left the splash page, or the loading overlay of a sign-out,
// on screen for good.
TEST_F(AppInitBlocTest, AStartOrRestartWithoutResultFailsAndSaysWhichItWas)
{
    auto holder = make();
    starter.answers = {{std::nullopt}, {std::nullopt}};
    holder->add(InitAppSdk{});
    clock.advance(1s);
    ASSERT_TRUE(std::holds_alternative<AppSdkInitFailed>(holder->state())) << kindOf(holder->state());
    EXPECT_FALSE(std::get<AppSdkInitFailed>(holder->state()).restart);

    holder->add(RestartAppSdk{});
    clock.advance(1s);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"Initializing", "InitFailed", "Initializing", "InitFailed"}));
    EXPECT_TRUE(std::get<AppSdkInitFailed>(holder->state()).restart);
}

TEST_F(AppInitBlocTest, LoginRequiredListsTheLatestUserFirstWithStoredEmails)
{
    repo.entries["latestUser"] = "b";
    repo.entries["email"] = R"({"b":"b@bank.example","c":7})";
    auto holder = make();
    starter.answers = {{SdkInitResponseModel{AuthState::loginRequired, {user("a"), user("b"), user("c")}}}};
    holder->add(RestartAppSdk{});
    clock.advance(1s);

    ASSERT_TRUE(std::holds_alternative<LoginRequired>(holder->state()));
    const auto& login = std::get<LoginRequired>(holder->state());
    EXPECT_EQ(idsOf(login), (std::vector<std::string>{"t1/b <b@bank.example>", "t1/a", "t1/c"}));
    EXPECT_EQ(login.selectedUser, login.users.front());
    EXPECT_EQ(starter.restarts, 1);
}

TEST_F(AppInitBlocTest, UnreadableEntriesKeepTheSdkOrderAndGiveNoEmails)
{
    repo.entries["latestUser"] = "b";
    repo.failingReads["latestUser"] = 1;
    repo.entries["email"] = "[1,2]"; // not an object
    auto holder = make();
    starter.answers = {{SdkInitResponseModel{AuthState::loginRequired, {user("a"), user("b")}}}};
    holder->add(InitAppSdk{});
    clock.advance(1s);
    EXPECT_EQ(idsOf(std::get<LoginRequired>(holder->state())), (std::vector<std::string>{"t1/a", "t1/b"}));

    repo.entries["email"] = "not json";
    starter.answers = {{SdkInitResponseModel{AuthState::loginRequired, {user("a"), user("b")}}}};
    holder->add(InitAppSdk{});
    clock.advance(1s);
    EXPECT_EQ(idsOf(std::get<LoginRequired>(holder->state())), (std::vector<std::string>{"t1/b", "t1/a"}));
}

TEST_F(AppInitBlocTest, OnlyTheLatestOfOverlappingRestartsSetsTheState)
{
    auto holder = make();
    starter.answers = {{SdkInitResponseModel{AuthState::activationRequired, {}}, 500ms},
                       {SdkInitResponseModel{AuthState::loginRequired, {user("a")}}, 100ms}};
    holder->add(RestartAppSdk{});
    holder->add(RestartAppSdk{}); // the second Initializing is equal and dropped
    clock.advance(100ms);
    clock.advance(400ms); // the first, stale restart answers last and changes nothing

    EXPECT_EQ(kinds(), (std::vector<std::string>{"Initializing", "LoginRequired"}));
    EXPECT_EQ(starter.restarts, 2);
}

TEST_F(AppInitBlocTest, SwitchUserSelectsByEmailAndFailsOutsideLoginRequired)
{
    auto holder = make();
    holder->add(SwitchUserForLogin{"a@x"});
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Exception: [SwitchUserForLogin] can be called only if state is [LoginRequired]"}));
    EXPECT_TRUE(std::holds_alternative<AppSdkNotInitialized>(holder->state()));

    repo.entries["email"] = R"({"a":"a@x","b":"b@x","c":"b@x"})";
    starter.answers = {{SdkInitResponseModel{AuthState::loginRequired, {user("a"), user("b"), user("c")}}}};
    holder->add(InitAppSdk{});
    clock.advance(1s);
    const auto users = std::get<LoginRequired>(holder->state()).users;
    states.clear();

    struct Case
    {
        std::string email;
        std::size_t selected;
        bool emits;
    };
    const std::vector<Case> cases = {
        {"b@x", 1, true},          // the first listed user with the address
        {"b@x", 1, false},         // already selected: nothing is emitted
        {"nobody@x", 0, true},     // no match: the first listed user
        {"nobody@else", 0, false}, // which is already selected
        {"", 0, false},
    };
    for (const auto& c : cases) {
        const auto before = states.size();
        holder->add(SwitchUserForLogin{c.email});
        const auto& login = std::get<LoginRequired>(holder->state());
        EXPECT_EQ(login.selectedUser, users[c.selected]) << c.email;
        EXPECT_EQ(login.users, users);
        EXPECT_EQ(states.size() - before, c.emits ? 1u : 0u) << c.email;
    }
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(AppInitBlocTest, SignedInUserIsNamedOnceAndKeepsEmailAndDeviceName)
{
    repo.entries["email"] = R"({"old":"old@x"})";
    auto holder = make(false, true);
    holder->add(NewUserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
    holder->add(UserLoggedIn{{"u2", "t1", "Ben", "Beispiel", "ben@x"}}); // runs while the first waits
    clock.advance(1s);

    EXPECT_EQ(repo.setDeviceNames, (std::vector<std::string>{"DESKTOP-1", "DESKTOP-1"})); // once per login
    // concurrent updates of one entry lose nothing, and keys keep their insertion order
    EXPECT_EQ(repo.entries["email"], R"({"old":"old@x","u1":"anna@x","u2":"ben@x"})");
    EXPECT_EQ(repo.entries["deviceName"], R"({"u1":"DESKTOP-1","u2":"DESKTOP-1"})");
    ASSERT_TRUE(std::holds_alternative<LoggedIn>(holder->state()));
    const auto& last = std::get<LoggedIn>(holder->state());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"LoggedIn", "LoggedIn"}));
    EXPECT_EQ(std::get<LoggedIn>(states.front()), (LoggedIn{"u1", "t1", "anna@x", "Anna Muster", "DESKTOP-1"}));
    EXPECT_EQ(last, (LoggedIn{"u2", "t1", "ben@x", "Ben Beispiel", "DESKTOP-1"}));
}

// A start or restart asked while a sign-in's records are kept (a user list's removal answered
// meanwhile restarts) ends the session the SDK had just begun: the records' late end shows no
// signed-in state after it, whichever answers first; a sign-in after the start is shown as ever.
TEST_F(AppInitBlocTest, ARestartWhileASignInIsKeptLeavesNobodySignedIn)
{
    for (const auto restartAfter : {1ms, 100ms}) {
        SCOPED_TRACE(restartAfter.count());
        states.clear();
        auto holder = make(false, true);
        starter.answers = {{SdkInitResponseModel{AuthState::loginRequired, {user("u1")}}, restartAfter}};
        holder->add(UserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
        clock.advance(1ms);
        holder->add(RestartAppSdk{});
        clock.advance(1s);
        EXPECT_TRUE(std::holds_alternative<LoginRequired>(holder->state())) << kindOf(holder->state());

        holder->add(UserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
        clock.advance(1s);
        EXPECT_TRUE(std::holds_alternative<LoggedIn>(holder->state()));
    }
}

// The holder ends while the stored e-mail map is being read: the read's answer comes to a
// holder that no longer exists, and nothing is written for it.
TEST_F(AppInitBlocTest, AHolderEndedDuringAnEntryReadWritesNothing)
{
    auto holder = make(false, false);
    holder->add(UserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
    holder.reset();
    clock.advance(1s);
    EXPECT_EQ(repo.entries.count("email"), 0u);
}

TEST_F(AppInitBlocTest, SignInWithoutDeviceNameServiceReadsTheStoredName)
{
    repo.entries["deviceName"] = R"({"u1":"Maravel-PC"})";
    auto holder = make(false, false);
    holder->add(UserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
    clock.advance(1s);
    EXPECT_TRUE(repo.setDeviceNames.empty());
    EXPECT_EQ(std::get<LoggedIn>(holder->state()).deviceName, "Maravel-PC");

    // an ill-formed entry names no device; the user is signed in all the same
    repo.entries["deviceName"] = "[]";
    holder->add(UserLoggedIn{{"u3", "t1", "C", "D", "c@x"}});
    clock.advance(1s);
    EXPECT_EQ(std::get<LoggedIn>(holder->state()), (LoggedIn{"u3", "t1", "c@x", "C D", ""}));
    EXPECT_TRUE(errors.empty());
}

// The user is signed in at the SDK when the sign-in's records are kept: the device name and the
// e-mail address in the SDK's data entries. A write or read the SDK fails or leaves unanswered
// (the repository raises both) loses that record, never the sign-in: the signed-in state comes
// all the same. Without it the server-driven sign-in, which hands over to this state, stays
// loading for good.
TEST_F(AppInitBlocTest, TheSignInGoesOnWhenItsRecordsCannotBeKept)
{
    struct Case
    {
        const char* name;
        std::map<std::string, int> failingWrites;
        std::map<std::string, int> failingReads;
        bool newUser;
        std::string deviceName; // what the signed-in state names
    };
    const std::vector<Case> cases = {
        // a new user: the device is named, then both records are written
        {"device-name write", {{"deviceName", 1}}, {}, true, ""},
        {"e-mail write", {{"email", 1}}, {}, true, "DESKTOP-1"},
        // a known user: the stored device name is read
        {"device-name read", {}, {{"deviceName", 1}}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        repo.entries.clear();
        if (!c.newUser)
            repo.entries["deviceName"] = R"({"u1":"Maravel-PC"})";
        repo.failingWrites = c.failingWrites;
        repo.failingReads = c.failingReads;
        states.clear();
        errors.clear();
        deviceNames.reset(); // only a new user's sign-in names the device here
        auto holder = make(false, c.newUser);
        if (c.newUser)
            holder->add(NewUserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
        else
            holder->add(UserLoggedIn{{"u1", "t1", "Anna", "Muster", "anna@x"}});
        clock.advance(1s);
        ASSERT_EQ(kinds(), std::vector<std::string>{"LoggedIn"});
        EXPECT_EQ(std::get<LoggedIn>(states.back()), (LoggedIn{"u1", "t1", "anna@x", "Anna Muster", c.deviceName}));
        EXPECT_TRUE(errors.empty());
    }
}

// A restart asked while a sign-in holds the SDK's session (the undoing of one the user left or
// that failed) waits for it: its starting state says so, for the page to tell the user. One
// behind the application's own start, or with the session free, says nothing of the kind.
TEST_F(AppInitBlocTest, ARestartBehindASignInSaysItWaitsForIt)
{
    const SdkInitResponseModel nobody{AuthState::activationRequired, {}};
    const struct
    {
        const char* what;
        bool signInHolds; // a sign-in holds the session when the restart is asked
        bool ownRestart;  // a restart of the application's own is under way then
        bool behind;
    } cases[] = {
        {"the session free", false, false, false},
        {"a sign-in holds the session", true, false, true},
        {"the application's own restart holds it", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto holder = make(false);
        starter.turns = &repo.turns;
        std::optional<bloc::AsyncMutex::Turn> signIn;
        if (c.signInHolds)
            signIn = sessionHeldBySignIn();
        if (c.ownRestart) {
            starter.answers.push_back({nobody});
            holder->add(RestartAppSdk{});
        }
        starter.answers.push_back({nobody});
        holder->add(RestartAppSdk{});
        EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{c.behind}));
        signIn.reset(); // the sign-in has been undone
        clock.advance(1s);
        EXPECT_EQ(holder->state(), AppInitState(ActivationRequired{false, {}}));
        starter.turns = nullptr;
    }
}

// A second restart asked while the first still waits behind a sign-in (the button of the popup
// of an error the SDK reports meanwhile, which restarts) waits behind that sign-in too: its
// starting state still says so, until the sign-in has been undone; from then on it waits for
// the first restart's dialogue with the SDK only, and says nothing of a sign-in.
TEST_F(AppInitBlocTest, ASecondRestartBehindASignInStillSaysItWaitsForIt)
{
    const SdkInitResponseModel nobody{AuthState::activationRequired, {}};
    auto holder = make(false);
    starter.turns = &repo.turns;
    std::optional<bloc::AsyncMutex::Turn> signIn = sessionHeldBySignIn();
    ASSERT_TRUE(signIn.has_value());
    starter.answers.push_back({nobody});
    starter.answers.push_back({nobody});
    holder->add(RestartAppSdk{});
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{true}));
    holder->add(RestartAppSdk{});
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{true})) << "the wait text went, the wait did not";
    signIn.reset(); // the sign-in has been undone: the first restart has its turn
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{false})) << "the wait text outlived the sign-in";
    clock.advance(1s);
    EXPECT_EQ(holder->state(), AppInitState(ActivationRequired{false, {}}));

    // once the session is free, a restart behind the application's own start says nothing of it
    starter.answers.push_back({nobody});
    starter.answers.push_back({nobody});
    holder->add(RestartAppSdk{});
    holder->add(RestartAppSdk{});
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{false}));
    clock.advance(1s);
    EXPECT_EQ(holder->state(), AppInitState(ActivationRequired{false, {}}));
    starter.turns = nullptr;
}

// A restart that has got past the sign-in it waited behind says so at once, for as long as its
// own dialogue with the SDK lasts; a second restart asked meanwhile (the button of the popup of
// an error the SDK reports then) waits for that dialogue only and says nothing of a sign-in.
TEST_F(AppInitBlocTest, ARestartAskedOnceTheFirstGotPastTheSignInSaysNothingOfIt)
{
    const SdkInitResponseModel nobody{AuthState::activationRequired, {}};
    auto holder = make(false);
    starter.turns = &repo.turns;
    std::optional<bloc::AsyncMutex::Turn> signIn = sessionHeldBySignIn();
    ASSERT_TRUE(signIn.has_value());
    starter.answers.push_back({nobody, 500ms});
    starter.answers.push_back({nobody});
    holder->add(RestartAppSdk{});
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{true}));
    signIn.reset(); // the sign-in has been undone: the restart has its turn
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{false})) << "the wait text outlived the sign-in";
    clock.advance(100ms); // the restart's dialogue goes on
    holder->add(RestartAppSdk{});
    EXPECT_EQ(holder->state(), AppInitState(AppSdkInitializing{false})) << "a wait for a sign-in long undone";
    clock.advance(1s);
    EXPECT_EQ(holder->state(), AppInitState(ActivationRequired{false, {}}));
    EXPECT_EQ(starter.restarts, 2);
    starter.turns = nullptr;
}

// A further user's activation knows who is on the device already (the users the login
// offered), as an activation after a start knows the users that start listed.
TEST_F(AppInitBlocTest, ActivateNewUserAsksForAFurtherActivation)
{
    auto holder = make();
    holder->add(ActivateNewUser{});
    holder->add(ActivateNewUser{});
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(std::get<ActivationRequired>(states.front()), ActivationRequired{true});

    states.clear();
    starter.answers = {{SdkInitResponseModel{AuthState::loginRequired, {user("a"), user("b", "t2")}}},
                       {SdkInitResponseModel{AuthState::activationRequired, {user("c")}}}};
    holder->add(InitAppSdk{});
    clock.advance(1s);
    ASSERT_TRUE(std::holds_alternative<LoginRequired>(holder->state()));
    holder->add(ActivateNewUser{});
    ASSERT_TRUE(std::holds_alternative<ActivationRequired>(holder->state()));
    EXPECT_EQ(std::get<ActivationRequired>(holder->state()), (ActivationRequired{true, {user("a"), user("b", "t2")}}));
    holder->add(ActivateNewUser{});
    EXPECT_EQ(std::get<ActivationRequired>(holder->state()), (ActivationRequired{true, {user("a"), user("b", "t2")}}));

    holder->add(RestartAppSdk{});
    clock.advance(1s);
    ASSERT_TRUE(std::holds_alternative<ActivationRequired>(holder->state()));
    EXPECT_EQ(std::get<ActivationRequired>(holder->state()), (ActivationRequired{false, {user("c")}}));
}

sdk_wrapper::fb_generated::StartLoginEventT prompt(std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> ids)
{
    sdk_wrapper::fb_generated::StartLoginEventT event;
    event.userIdentifiers.emplace();
    for (auto& [tenant, id] : ids)
        event.userIdentifiers->push_back({tenant, id});
    return event;
}

TEST_F(AppInitBlocTest, LoginPromptsOpenTheLoginPageOnlyInPinModeAndWhenNoneIsOpen)
{
    auto holder = make(true);
    EXPECT_TRUE(api.hasListener(listener));

    deliver(prompt({{"t1", "b"}, {"t1", "a"}, {std::nullopt, "c"}}));
    ASSERT_EQ(navigator.shown.size(), 1u);
    std::vector<std::string> listed;
    for (const auto& u : navigator.shown[0])
        listed.push_back(u->tenantId + "/" + u->userId + "/" + u->email);
    EXPECT_EQ(listed, (std::vector<std::string>{"t1/b/", "t1/a/", "/c/"})); // the SDK's order, no e-mails
    EXPECT_TRUE(std::holds_alternative<AppSdkNotInitialized>(holder->state())); // the state does not change

    navigator.loggedIn = true; // the login or set-new-PIN page is open
    deliver(prompt({{"t1", "a"}}));
    navigator.loggedIn = false;
    deliver(prompt({})); // nothing to list
    EXPECT_EQ(navigator.shown.size(), 1u);

    holder->close();
    EXPECT_FALSE(api.hasListener(listener));
    deliver(prompt({{"t1", "a"}}));
    EXPECT_EQ(navigator.shown.size(), 1u);
}

TEST_F(AppInitBlocTest, TokenModeNeverNavigatesOnPrompts)
{
    auto holder = make(false);
    deliver(prompt({{"t1", "a"}}));
    EXPECT_TRUE(navigator.shown.empty());
}

TEST_F(AppInitBlocTest, LoginResultsRenameTheDeviceOnlyWhenConfigured)
{
    {
        auto holder = make(true, false, false);
        deliver(sdk_wrapper::fb_generated::LoginResultEventT{});
        EXPECT_TRUE(repo.deviceNamesFromServer.empty());
    }
    auto holder = make(true, false, true);
    deliver(sdk_wrapper::fb_generated::LoginResultEventT{});
    EXPECT_EQ(repo.deviceNamesFromServer, (std::vector<std::string>{"DESKTOP-1407"}));
}

} // namespace
