#include "app/features/home/custom_controls.h"
#include "app/features/home/home_page.h"
#include "app/features/home/welcome_page.h"
#include "app/route/navigator.h"
#include "authentication_ui/auth_screen.h"
#include "menu/menu_bottom_sheet.h"

#include "bloc/manual_clock.h"
#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_svg_image.h"
#include "sdk_handler/domain/sdk_event_exception.h"
#include "support/keyboard_walk.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

namespace stub = identity_server_stub;
using app::AppInitEvent;
using app::AppInitState;
using authentication_domain::LoginParams;
using authentication_domain::RemoveUserParams;
using authentication_domain::User;
using domain_core::Either;

// The start-state holder as the page sees it: the test sets its states and reads the
// events the page sends.
class FakeAppInit : public home::AppInitHolder
{
public:
    FakeAppInit() : home::AppInitHolder(app::AppSdkInitializing{}) {}
    void set(AppInitState state) { emit_(std::move(state)); }
    std::vector<AppInitEvent> events;

protected:
    void onEvent(AppInitEvent event) override { events.push_back(std::move(event)); }
};

struct FakeLogin : home::LoginUseCase
{
    std::vector<LoginParams> calls;
    QCoro::Task<Either<User>> call(LoginParams params) override
    {
        calls.push_back(params);
        co_return Either<User>(User{"u2", params.tenantId, "Bob", "Ray", "bob@example.com"});
    }
};

// The SDK's removal and logout, answered only when the test moves the clock by kAnswerTime:
// by then the page that asked may have gone.
constexpr std::chrono::seconds kAnswerTime{3};

template <typename Params>
struct SlowAnswer : domain_core::UseCase<bool, Params>
{
    explicit SlowAnswer(bloc::Clock& clock) : clock(clock) {}
    bloc::Clock& clock;
    bool answer = true;
    bool atOnce = false; // answers before returning, as a fake may
    std::vector<Params> calls;
    QCoro::Task<Either<bool>> call(Params params) override
    {
        calls.push_back(params);
        if (atOnce)
            co_return Either<bool>(answer);
        auto wait = bloc::delay(clock, kAnswerTime);
        co_await std::move(wait);
        co_return Either<bool>(answer);
    }
};

app::UserDetailsPtr user(std::string id, std::string email)
{
    return std::make_shared<const app::UserDetails>(app::UserDetails{std::move(id), "t1", std::move(email)});
}

app::LoginRequired twoUsers()
{
    app::LoginRequired state;
    state.users = {user("u1", "ann@example.com"), user("u2", "bob@example.com")};
    state.selectedUser = state.users[1];
    return state;
}

template <typename T>
T* find(QWidget* root)
{
    // the feature's widgets have no meta-object of their own: findChild cannot tell them apart
    if (auto* self = dynamic_cast<T*>(root))
        return self;
    for (auto* child : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}

app::LoginRequired oneUser()
{
    app::LoginRequired state;
    state.users = {user("u1", "ann@example.com")};
    state.selectedUser = state.users[0];
    return state;
}

// A start-state holder that answers a restart of the SDK at once, as the real one does in
// the end: the starting state, then `answer`.
class RestartingAppInit : public FakeAppInit
{
public:
    explicit RestartingAppInit(AppInitState answer) : m_answer(std::move(answer)) {}

protected:
    void onEvent(AppInitEvent event) override
    {
        const bool restart = std::holds_alternative<app::RestartAppSdk>(event);
        FakeAppInit::onEvent(std::move(event));
        if (restart) {
            set(app::AppSdkInitializing{});
            set(m_answer);
        }
    }

private:
    AppInitState m_answer;
};

// Escape to the window with the keyboard, as the window system hands a key over, once it has
// moved the keyboard where the last press sent it (a window that closed gives it to the one
// below).
void pressEscapeAtTheKeyboard(QWidget& application)
{
    QTest::qWait(0); // the window system's queued activation
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWindow* window = QGuiApplication::focusWindow();
    if (!window || !window->isVisible())
        window = application.window()->windowHandle();
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QToolButton* visibleTool(QWidget* root, const QString& name)
{
    for (auto* button : root->findChildren<QToolButton*>())
        if (button->isVisible() && button->accessibleName() == name)
            return button;
    return nullptr;
}

QToolButton* visibleBack(QWidget* root)
{
    for (auto* button : root->findChildren<QToolButton*>())
        if (button->isVisible() && button->accessibleName() == "Back")
            return button;
    return nullptr;
}

QPushButton* visibleButton(QWidget* root, const QString& text)
{
    for (auto* button : root->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == text)
            return button;
    return nullptr;
}

class HomePageTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(server.start(), 0); }

    home::HomeEnvironment environment(bool withConfig = true)
    {
        home::HomeEnvironment env;
        env.clock = &clock;
        if (withConfig)
            env.readConfig = [this] {
                return std::optional(headless_v2::HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson()));
            };
        env.login = [this] { return login; };
        env.removeUser = [this] { return remove; };
        env.logout = [this] { return logout; };
        env.service = [this](const std::string& tenant) {
            tenants.push_back(tenant);
            return std::make_shared<stub::LoopbackHeadlessService>();
        };
        env.idpTenantId = "idp-tenant";
        env.startTimer = [this] { timer.push_back("start"); };
        env.stopTimerIfActive = [this] { timer.push_back("stop"); };
        env.openForTransactions = [this](bool open) { gate.push_back(open); };
        return env;
    }

    static headless_v2::HeadlessV2Cubit* flow(home::HomePage& page)
    {
        auto* auth = find<authentication_ui::AuthScreen>(page.body());
        return auth ? &auth->headlessScreen().cubit() : nullptr;
    }
    static const headless_v2::HeadlessV2Screen::Inputs& screen(home::HomePage& page)
    {
        return find<authentication_ui::AuthScreen>(page.body())->headlessScreen().inputs();
    }

    stub::IdentityServerStub server;
    bloc::ManualClock clock;
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    std::shared_ptr<SlowAnswer<RemoveUserParams>> remove = std::make_shared<SlowAnswer<RemoveUserParams>>(clock);
    std::shared_ptr<SlowAnswer<domain_core::NoParams>> logout =
        std::make_shared<SlowAnswer<domain_core::NoParams>>(clock);
    FakeAppInit appInit;
    std::vector<std::string> tenants;
    std::vector<std::string> timer;
    std::vector<bool> gate;
};

TEST_F(HomePageTest, TheBodyFollowsTheStartState)
{
    home::HomePage page(environment(), appInit);
    page.show();
    EXPECT_TRUE(dynamic_cast<home::CustomProgressBar*>(page.body()));

    appInit.set(app::ActivationRequired{false}); // the first user: welcome first
    auto* welcome = dynamic_cast<home::WelcomePage*>(page.body());
    ASSERT_TRUE(welcome);
    EXPECT_FALSE(flow(page));
    welcome->getStarted();
    ASSERT_TRUE(flow(page));
    EXPECT_EQ(flow(page)->scope(), headless_v2::JsonFormScope::login);
    EXPECT_FALSE(flow(page)->userIdHeader());
    EXPECT_TRUE(flow(page)->users().empty());
    EXPECT_EQ(tenants.back(), "idp-tenant");
    EXPECT_EQ(server.lastRequestHeaders().find("X-VORLEX-OVTUSERID"), std::string::npos);

    appInit.set(app::ActivationRequired{true}); // a further user: straight to sign-in, back restarts
    ASSERT_TRUE(flow(page));
    EXPECT_EQ(flow(page)->scope(), headless_v2::JsonFormScope::login);
    ASSERT_TRUE(screen(page).onBack);
    EXPECT_FALSE(screen(page).onAddUser);
    EXPECT_FALSE(screen(page).onEditUsers);
    screen(page).onBack();
    ASSERT_EQ(appInit.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(appInit.events[0]));

    appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
    EXPECT_TRUE(dynamic_cast<home::DashboardPage*>(page.body()));
    EXPECT_EQ(gate, std::vector<bool>{true}); // opened at once

    appInit.set(app::AppSdkInitializing{});
    EXPECT_TRUE(dynamic_cast<home::CustomProgressBar*>(page.body()));
    EXPECT_EQ(gate, (std::vector<bool>{true, false})); // closed with the dashboard
}

// A restart that waits for a sign-in holding the SDK's session (one the user left, or that
// failed after the SDK took its code, being undone: seconds, up to the SDK's time-outs) says
// what the user waits for beside its spinner; any other start shows the spinner alone.
TEST_F(HomePageTest, ARestartBehindASignInSaysItWaitsForThatSignInsUndoing)
{
    const auto visibleTexts = [](QWidget* root) {
        std::vector<std::string> texts;
        for (auto* label : root->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts.push_back(label->text().toStdString());
        return texts;
    };
    auto env = environment();
    env.textConfig.signInUndoneText = "Undoing the unfinished sign-in…";
    home::HomePage page(std::move(env), appInit);
    page.resize(400, 600);
    page.show();
    const struct
    {
        const char* what;
        app::AppSdkInitializing state;
        std::vector<std::string> texts;
    } cases[] = {
        {"behind a sign-in", app::AppSdkInitializing{true}, {"Undoing the unfinished sign-in…"}},
        {"a start of its own", app::AppSdkInitializing{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        appInit.set(app::ActivationRequired{true});
        appInit.set(c.state);
        ASSERT_TRUE(dynamic_cast<home::CustomProgressBar*>(page.body()));
        EXPECT_EQ(visibleTexts(page.body()), c.texts);
    }
}

TEST_F(HomePageTest, WithoutItsConfigurationTheSignInIsNotBuilt)
{
    home::HomePage page(environment(false), appInit);
    appInit.set(twoUsers());
    EXPECT_TRUE(dynamic_cast<home::CustomProgressBar*>(page.body()));
    EXPECT_TRUE(tenants.empty());
}

TEST_F(HomePageTest, LoginRequiredSignsInTheSelectedUserAndOffersTheOthers)
{
    home::HomePage page(environment(), appInit);
    page.show();
    appInit.set(twoUsers());
    auto* cubit = flow(page);
    ASSERT_TRUE(cubit);
    EXPECT_EQ(cubit->scope(), headless_v2::JsonFormScope::subsequentLogin);
    EXPECT_EQ(cubit->userIdHeader(), std::optional<std::string>("bob@example.com"));
    EXPECT_EQ(cubit->users(), (std::vector<std::string>{"ann@example.com", "bob@example.com"}));
    EXPECT_EQ(tenants.back(), "t1");
    EXPECT_NE(server.lastRequestHeaders().find("X-VORLEX-OVTUSERID: bob@example.com"), std::string::npos);

    cubit->params().onSwitchUser("ann@example.com");
    cubit->params().onAddUser();
    ASSERT_EQ(appInit.events.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<app::SwitchUserForLogin>(appInit.events[0]));
    EXPECT_EQ(std::get<app::SwitchUserForLogin>(appInit.events[0]).email, "ann@example.com");
    EXPECT_TRUE(std::holds_alternative<app::ActivateNewUser>(appInit.events[1]));
    EXPECT_FALSE(screen(page).onBack);
    EXPECT_TRUE(screen(page).onEditUsers);

    // the flow's end signs the user in through the Login use case, as a known user
    for (auto* entry : page.body()->findChildren<QLineEdit*>())
        if (entry->isVisible() && !entry->isReadOnly() && entry->text().isEmpty()) {
            QTest::keyClicks(entry, "1357"); // the PIN: the user field holds the user already
            break;
        }
    for (auto* button : page.body()->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == "Sign in")
            button->click();
    ASSERT_EQ(login->calls.size(), 1u);
    EXPECT_EQ(login->calls[0], (LoginParams{server.lastIssuedCode(), stub::kSubsequentLoginClient, "t1"}));
    ASSERT_EQ(appInit.events.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<app::UserLoggedIn>(appInit.events[2]));
    EXPECT_EQ(std::get<app::UserLoggedIn>(appInit.events[2]).user.userId, "u2");
}

// Every sign-in tells the SDK's sign-in who was on the device when it began (the users of the
// last start), so that one the user leaves can leave the device as it was: nobody before the
// first user, the listed users before a further one and before a returning one.
TEST_F(HomePageTest, ASignInKnowsWhoWasOnTheDeviceWhenItBegan)
{
    using authentication_domain::DeviceUser;
    const auto fill = [](QWidget* root, const QString& text) {
        for (auto* entry : root->findChildren<QLineEdit*>())
            if (entry->isVisible() && !entry->isReadOnly() && entry->text().isEmpty()) {
                QTest::keyClicks(entry, text);
                return;
            }
        ADD_FAILURE() << "no empty field for " << text.toStdString();
    };
    const auto press = [](QWidget* root, const QString& text) {
        if (auto* button = visibleButton(root, text))
            button->click();
        else
            ADD_FAILURE() << "no button " << text.toStdString();
    };
    const auto newUserSignIn = [&](home::HomePage& page) {
        fill(page.body(), "bob@example.com");
        press(page.body(), "Next");
        fill(page.body(), stub::kOtpCode); // the code posts itself
        fill(page.body(), stub::kPin);
        press(page.body(), "Sign in");
    };
    sdk_handler::UserIdModel ann{"u1", "t1"};
    sdk_handler::UserIdModel carl{"u3", "t2"};
    const struct
    {
        const char* what;
        AppInitState state;
        bool returning;
        std::vector<DeviceUser> onDevice;
    } cases[] = {
        {"the first user", app::ActivationRequired{false, {}}, false, {}},
        {"a further user", app::ActivationRequired{true, {ann, carl}}, false, {{"u1", "t1"}, {"u3", "t2"}}},
        {"a returning user", twoUsers(), true, {{"u1", "t1"}, {"u2", "t1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        login->calls.clear();
        appInit.set(app::AppSdkInitializing{});
        home::HomePage page(environment(), appInit);
        page.show();
        appInit.set(c.state);
        if (auto* welcome = dynamic_cast<home::WelcomePage*>(page.body()))
            welcome->getStarted();
        ASSERT_TRUE(flow(page));
        if (c.returning) {
            fill(page.body(), "1357");
            press(page.body(), "Sign in");
        } else {
            newUserSignIn(page);
        }
        ASSERT_EQ(login->calls.size(), 1u);
        EXPECT_EQ(login->calls[0].onDevice, c.onDevice);
    }
}

// The home page as the application shows it: the first page of the route stack, whose
// Escape key it decides.
class HomePageInNavigatorTest : public HomePageTest
{
protected:
    home::HomePage& openHome(home::AppInitHolder& holder)
    {
        navigator.setAnimationsEnabled(false);
        app::Route home;
        home.name = QStringLiteral("home");
        home.build = [this, &holder] { return page = new home::HomePage(environment(), holder); };
        navigator.push(std::move(home));
        navigator.resize(480, 860);
        navigator.show();
        QApplication::setActiveWindow(&navigator);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
        return *page;
    }

    // Escape from wherever the keyboard is, as a person presses it.
    void pressEscape()
    {
        QWidget* keyboard = QApplication::focusWidget();
        QTest::keyClick(keyboard ? keyboard : &navigator, Qt::Key_Escape);
    }

    app::Navigator navigator;
    home::HomePage* page = nullptr;
};

// "Forgot PIN?" on "Welcome back" runs the forgotten-PIN flow in the same screen. Its pages
// lead back to "Welcome back" (a fresh start of the SDK), by the arrow and by Escape.
TEST_F(HomePageInNavigatorTest, TheForgottenPinPagesLeadBackToWelcomeBackByTheArrowAndByEscape)
{
    RestartingAppInit restarting(oneUser()); // "Welcome back" again after each restart
    home::HomePage& home = openHome(restarting);
    restarting.set(oneUser());
    const struct
    {
        const char* what;
        bool codePage;
        bool byEscape;
    } cases[] = {
        {"the e-mail page, the arrow", false, false},
        {"the e-mail page, Escape", false, true},
        {"the code page, the arrow", true, false},
        {"the code page, Escape", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* cubit = flow(home);
        ASSERT_TRUE(cubit);
        ASSERT_EQ(cubit->scope(), headless_v2::JsonFormScope::subsequentLogin);
        ASSERT_EQ(cubit->currentForm()->formId, "subsequent-pin");
        QPushButton* forgot = visibleButton(home.body(), "Forgot PIN?");
        ASSERT_TRUE(forgot);
        forgot->click();
        ASSERT_EQ(cubit->scope(), headless_v2::JsonFormScope::forgotPin);
        ASSERT_EQ(cubit->currentForm()->formId, "login-username");
        if (c.codePage) {
            QLineEdit* email = nullptr;
            for (auto* entry : home.body()->findChildren<QLineEdit*>())
                if (entry->isVisible() && !email)
                    email = entry;
            ASSERT_TRUE(email);
            QTest::keyClicks(email, "ann@example.com");
            visibleButton(home.body(), "Next")->click();
            ASSERT_EQ(cubit->currentForm()->formId, "login-otp");
        }
        restarting.events.clear();
        QToolButton* back = visibleBack(home.body());
        ASSERT_TRUE(back) << "no way back to \"Welcome back\"";
        if (c.byEscape)
            pressEscape();
        else
            back->click();
        ASSERT_EQ(restarting.events.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(restarting.events[0]));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_TRUE(home.isVisible());
    }
}

// Where no arrow is shown, Escape leaves the page as it is: "Welcome back" (the returning
// sign-in's start), the first user's sign-in page, the signed-in page. The application stays.
TEST_F(HomePageInNavigatorTest, WhereNoArrowIsShownEscapeLeavesThePageAsItIs)
{
    home::HomePage& home = openHome(appInit);
    const struct
    {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"welcome back", [&] { appInit.set(oneUser()); }},
        {"the first sign-in page",
         [&] {
             appInit.set(app::ActivationRequired{false});
             auto* welcome = dynamic_cast<home::WelcomePage*>(home.body());
             ASSERT_TRUE(welcome);
             welcome->getStarted();
         }},
        {"the signed-in page", [&] { appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        appInit.set(app::AppSdkInitializing{});
        c.arrange();
        QWidget* body = home.body();
        const auto* cubit = flow(home);
        const std::string form = cubit && cubit->currentForm() ? cubit->currentForm()->formId.value_or("") : "";
        EXPECT_FALSE(visibleBack(body));
        appInit.events.clear();
        pressEscape();
        EXPECT_TRUE(appInit.events.empty());
        EXPECT_EQ(home.body(), body);
        if (cubit)
            EXPECT_EQ(cubit->currentForm()->formId.value_or(""), form);
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_TRUE(home.isVisible());
    }
}

// The menu sheet over the forgotten-PIN page, whose arrow (and Escape) leads back to "Welcome
// back": Escape pressed twice in a row closes the sheet, and the second press does not take
// the page back; a second press once the double-click interval has passed does.
TEST_F(HomePageInNavigatorTest, EscapeTwiceOnTheMenuSheetClosesTheSheetOnly)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const std::chrono::milliseconds interval(QApplication::doubleClickInterval());
    RestartingAppInit restarting(oneUser()); // "Welcome back" again after each restart
    home::HomePage& home = openHome(restarting);
    restarting.set(oneUser());
    for (const auto gap : {std::chrono::milliseconds(150), std::chrono::milliseconds(300), interval}) {
        SCOPED_TRACE("the second press " + std::to_string(gap.count()) + " ms later");
        now += interval;
        QPushButton* forgot = visibleButton(home.body(), "Forgot PIN?");
        ASSERT_TRUE(forgot);
        forgot->click();
        ASSERT_EQ(flow(home)->scope(), headless_v2::JsonFormScope::forgotPin);
        QToolButton* menu = visibleTool(home.body(), "Menu");
        ASSERT_TRUE(menu);
        menu->click();
        QPointer<QDialog> sheet = home.sheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        restarting.events.clear();

        pressEscapeAtTheKeyboard(navigator);
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << "one press acts at once";
        EXPECT_TRUE(restarting.events.empty());
        now += gap;
        pressEscapeAtTheKeyboard(navigator);
        EXPECT_EQ(restarting.events.empty(), gap < interval) << "the page went back to \"Welcome back\"";
        if (!restarting.events.empty())
            continue;
        visibleBack(home.body())->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// In the signed-in page's account sheets Escape does what the sheet's arrow does: on a form it
// leaves the sheet; on "PIN changed", whose back finishes the change, it finishes it (the
// success note) rather than only closing the sheet.
TEST_F(HomePageTest, EscapeInTheChangePinSheetDoesWhatItsArrowDoes)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "PIN changed" : "the change-PIN form");
        home::HomePage page(environment(), appInit);
        page.show();
        appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
        auto* dashboard = dynamic_cast<home::DashboardPage*>(page.body());
        ASSERT_TRUE(dashboard);
        dashboard->openChangePin();
        QPointer<QDialog> sheet = dashboard->sheet();
        ASSERT_TRUE(sheet);
        QList<QLineEdit*> entries;
        for (auto* entry : sheet->findChildren<QLineEdit*>())
            if (entry->isVisible())
                entries.push_back(entry);
        ASSERT_EQ(entries.size(), 2);
        QWidget* keyboard = entries[0];
        if (changed) {
            QTest::keyClicks(entries[0], stub::kPin);
            QTest::keyClicks(entries[1], "2468");
            visibleButton(sheet, "Change")->click();
            ASSERT_TRUE(visibleButton(sheet, "Done"));
            keyboard = visibleButton(sheet, "Done");
        }
        QTest::keyClick(keyboard, Qt::Key_Escape);
        EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet stays";
        bool success = false;
        for (auto* alert : dashboard->findChildren<QDialog*>())
            success = success
                      || (dynamic_cast<home::AlertDialog*>(alert) && alert->isVisible() && alert->windowTitle() == "Success!");
        EXPECT_EQ(success, changed);
        EXPECT_TRUE(appInit.events.empty()) << "the signed-in page stays";
    }
}

// The home page's windows under the application's press guard, on the test's time, with
// Escape pressed as a person presses it.
class HomePageEscapeTest : public HomePageTest
{
protected:
    void pressEscape(QWidget& application) { pressEscapeAtTheKeyboard(application); }
    static bool shown(const QPointer<QDialog>& window) { return window && window->isVisible(); }

    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard{[this] { return now; }};
    const std::chrono::milliseconds interval{QApplication::doubleClickInterval()};
    // the second press: 150 or 300 ms after the first, and once the double-click interval has passed
    const std::chrono::milliseconds gaps[3] = {std::chrono::milliseconds(150), std::chrono::milliseconds(300), interval};
};

// Escape pressed twice in a row on the user list's removal question closes the question, and
// the list below it stays; the second press is the rest of the first. A second press once the
// double-click interval has passed closes the list. Nobody is removed.
TEST_F(HomePageEscapeTest, EscapeTwiceOnTheUserListsRemovalQuestionClosesTheQuestionOnly)
{
    int removals = 0;
    QWidget host;
    host.resize(480, 860);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    appInit.set(twoUsers());
    for (const auto gap : gaps) {
        SCOPED_TRACE("the second press " + std::to_string(gap.count()) + " ms later");
        now += interval;
        QPointer<QDialog> sheet = home::newSheet(&host);
        home::EditUsersListBottomSheet::Inputs in;
        in.users = twoUsers().users;
        in.removeUser = [&](std::string, std::string) -> QCoro::Task<bool> {
            ++removals;
            co_return true;
        };
        in.close = [sheet] {
            if (sheet)
                sheet->close();
        };
        auto* list = new home::EditUsersListBottomSheet(std::move(in), appInit, sheet);
        sheet->layout()->addWidget(list);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        list->onTap(1);
        QPointer<QDialog> question = list->confirmation();
        ASSERT_TRUE(question);
        ASSERT_TRUE(QTest::qWaitForWindowActive(question));

        pressEscape(host);
        EXPECT_FALSE(shown(question)) << "one press acts at once";
        EXPECT_TRUE(shown(sheet));
        now += gap;
        pressEscape(host);
        EXPECT_EQ(shown(sheet), gap < interval) << "the user list";
        EXPECT_EQ(removals, 0);
        if (sheet)
            sheet->close();
    }
}

// Escape pressed twice in a row on the server's "Wrong PIN" answer in the change-PIN sheet
// closes the answer, and the sheet with its form stays; a second press once the double-click
// interval has passed leaves the sheet, as its arrow does.
TEST_F(HomePageEscapeTest, EscapeTwiceOnTheWrongPinAnswerClosesTheAnswerOnly)
{
    home::HomePage page(environment(), appInit);
    page.resize(480, 860);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
    auto* dashboard = dynamic_cast<home::DashboardPage*>(page.body());
    ASSERT_TRUE(dashboard);
    for (const auto gap : gaps) {
        SCOPED_TRACE("the second press " + std::to_string(gap.count()) + " ms later");
        now += interval;
        dashboard->openChangePin();
        QPointer<QDialog> sheet = dashboard->sheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QList<QLineEdit*> entries;
        for (auto* entry : sheet->findChildren<QLineEdit*>())
            if (entry->isVisible())
                entries.push_back(entry);
        ASSERT_EQ(entries.size(), 2);
        QTest::keyClicks(entries[0], "9999"); // not the PIN
        QTest::keyClicks(entries[1], "2468");
        visibleButton(sheet, "Change")->click();
        auto* form = find<headless_v2::HeadlessV2Screen>(sheet);
        ASSERT_TRUE(form);
        QPointer<QDialog> answer = form->popup();
        ASSERT_TRUE(shown(answer));
        ASSERT_EQ(answer->windowTitle(), "Wrong PIN");
        ASSERT_TRUE(QTest::qWaitForWindowActive(answer));

        pressEscape(page);
        EXPECT_FALSE(shown(answer)) << "one press acts at once";
        EXPECT_TRUE(shown(sheet));
        now += gap;
        pressEscape(page);
        EXPECT_EQ(shown(sheet), gap < interval) << "the change-PIN sheet";
        EXPECT_TRUE(appInit.events.empty()) << "the signed-in page stays";
        if (sheet)
            sheet->close();
    }
}

TEST_F(HomePageTest, TheInactivityTimerFollowsOnlyMovesIntoAndOutOfTheSignedInState)
{
    home::HomePage page(environment(), appInit);
    appInit.set(twoUsers());
    appInit.set(app::ActivationRequired{true});
    EXPECT_TRUE(timer.empty());
    appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
    appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "renamed"});
    EXPECT_EQ(timer, std::vector<std::string>{"start"});
    appInit.set(app::AppSdkInitializing{});
    appInit.set(app::ActivationRequired{false});
    EXPECT_EQ(timer, (std::vector<std::string>{"start", "stop"}));
}

// The remove-device flow's end removes the user through the SDK. A confirmed removal
// restarts (to the start without that user) even when the dashboard went while the SDK was
// answering (an inactivity time-out or a restart takes it at once); a refused one closes the
// sheet, whose flow has ended and would stay loading for good, and is shown on the dashboard
// while it is there; it touches nothing once the dashboard has gone.
TEST_F(HomePageTest, ADeviceRemovalAnsweredAfterTheDashboardWentFinishesWithoutIt)
{
    const struct
    {
        const char* label;
        bool confirmed;
        bool dashboardGoes;
        bool restarts;
        bool failureShown;
    } cases[] = {
        {"confirmed, dashboard stays", true, false, true, false},
        {"refused, dashboard stays", false, false, false, true},
        {"confirmed, dashboard gone", true, true, true, false},
        {"refused, dashboard gone", false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        appInit.events.clear();
        remove->calls.clear();
        remove->answer = c.confirmed;
        home::HomePage page(environment(), appInit);
        page.show();
        appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
        QPointer<home::DashboardPage> dashboard = dynamic_cast<home::DashboardPage*>(page.body());
        ASSERT_TRUE(dashboard);
        dashboard->openRemoveDevice();
        ASSERT_TRUE(dashboard->sheet());
        QPushButton* confirm = nullptr;
        for (auto* button : dashboard->sheet()->findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == "Remove")
                confirm = button;
        ASSERT_TRUE(confirm);
        confirm->click(); // the identity server ends the flow with its success form
        ASSERT_EQ(remove->calls.size(), 1u);
        EXPECT_EQ(remove->calls[0], (RemoveUserParams{"u1", "t1"}));
        EXPECT_TRUE(appInit.events.empty()) << "nothing before the SDK answers";

        if (c.dashboardGoes) {
            appInit.set(app::AppSdkInitializing{});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a replaced page goes next
        }
        EXPECT_EQ(!dashboard, c.dashboardGoes);
        clock.advance(kAnswerTime); // the SDK answers

        ASSERT_EQ(appInit.events.size(), c.restarts ? 1u : 0u);
        if (c.restarts)
            EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(appInit.events[0]));
        bool failureShown = false;
        if (dashboard)
            for (auto* label : dashboard->findChildren<QLabel*>())
                failureShown = failureShown
                               || (label->text() == QString::fromStdString(headless_v2::TextConfigModel().removeFailedMessage)
                                   && dynamic_cast<home::AlertDialog*>(label->parentWidget()));
        EXPECT_EQ(failureShown, c.failureShown);
        if (dashboard)
            EXPECT_FALSE(dashboard->sheet() && dashboard->sheet()->isVisible()) << "the sheet's ended flow stays";
    }
}

// The logout's restart comes whatever the SDK answers, also when the dashboard went while
// the SDK was answering.
TEST_F(HomePageTest, ALogoutAnsweredAfterTheDashboardWentStillRestarts)
{
    for (const bool dashboardGoes : {false, true}) {
        SCOPED_TRACE(dashboardGoes);
        appInit.events.clear();
        logout->calls.clear();
        home::HomePage page(environment(), appInit);
        page.show();
        appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
        ASSERT_TRUE(dynamic_cast<home::DashboardPage*>(page.body()));
        pym_ui::PymIconButton* button = nullptr;
        for (auto* icon : page.body()->findChildren<pym_ui::PymIconButton*>())
            if (icon->accessibleName() == "Logout")
                button = icon;
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(logout->calls.size(), 1u);
        EXPECT_TRUE(appInit.events.empty()) << "nothing before the SDK answers";

        if (dashboardGoes) {
            appInit.set(app::AppSdkInitializing{});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        clock.advance(kAnswerTime);
        ASSERT_EQ(appInit.events.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(appInit.events[0]));
    }
}

// Without a logout use case the dashboard's logout restarts at once, and so does a removal
// answered at once; the start-state holder answers a restart at once (the starting state, then, from a fake answering at once,
// the signed-in state again): the dashboard and its button are replaced while the button's tap
// is still running. The old dashboard goes later, and its going must not close the gate the
// new dashboard opened: the gate is open exactly while a dashboard is shown.
TEST_F(HomePageTest, ALogoutRestartingAtOnceReplacesTheDashboardFromItsOwnTap)
{
    RestartingAppInit answering(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
    auto env = environment();
    env.logout = nullptr;
    home::HomePage page(std::move(env), answering);
    page.show();
    answering.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
    QPointer<QWidget> first = page.body();
    ASSERT_TRUE(dynamic_cast<home::DashboardPage*>(first.data()));
    pym_ui::PymIconButton* button = nullptr;
    for (auto* icon : first->findChildren<pym_ui::PymIconButton*>())
        if (icon->accessibleName() == "Logout")
            button = icon;
    ASSERT_TRUE(button);

    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_EQ(answering.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(answering.events[0]));
    auto* second = dynamic_cast<home::DashboardPage*>(page.body());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(gate, (std::vector<bool>{true, false, true}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old dashboard goes now
    EXPECT_FALSE(first);
    EXPECT_EQ(gate, (std::vector<bool>{true, false, true})) << "the new dashboard's gate stays open";
    EXPECT_EQ(page.body(), second);

    // the remove-device flow's end, answered at once: the restart comes from inside the flow's
    // own success, in the dashboard's sheet
    remove->atOnce = true;
    second->openRemoveDevice();
    ASSERT_TRUE(second->sheet());
    QPushButton* confirm = nullptr;
    for (auto* button : second->sheet()->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == "Remove")
            confirm = button;
    ASSERT_TRUE(confirm);
    QPointer<QWidget> secondGone = second;
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_EQ(remove->calls.size(), 1u);
    ASSERT_EQ(answering.events.size(), 2u);
    auto* third = dynamic_cast<home::DashboardPage*>(page.body());
    ASSERT_TRUE(third);
    EXPECT_NE(third, second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(secondGone);
    EXPECT_EQ(gate, (std::vector<bool>{true, false, true, false, true}));

    answering.set(app::AppSdkInitializing{});
    EXPECT_EQ(gate, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(HomePageTest, TheUserListRemovesAConfirmedUserAndRestartsEitherWay)
{
    std::vector<std::pair<std::string, std::string>> removed;
    bool confirm = true;
    int closed = 0;
    home::EditUsersListBottomSheet::Inputs in;
    in.users = twoUsers().users;
    in.removeUser = [&](std::string tenant, std::string id) -> QCoro::Task<bool> {
        removed.emplace_back(tenant, id);
        co_return confirm;
    };
    in.close = [&] { ++closed; };
    appInit.set(twoUsers());
    home::EditUsersListBottomSheet sheet(std::move(in), appInit);
    sheet.show();
    const auto pressIn = [](QWidget* dialog, const QString& label) {
        ASSERT_TRUE(dialog);
        for (auto* button : dialog->findChildren<QPushButton*>())
            if (button->text() == label)
                return button->click();
        FAIL() << "no button " << label.toStdString();
    };

    sheet.onTap(1);
    pressIn(sheet.confirmation(), "Cancel");
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(appInit.events.empty());

    confirm = false; // the SDK does not confirm: the user stays, the SDK restarts anyway
    sheet.onTap(1);
    pressIn(sheet.confirmation(), "Remove");
    EXPECT_EQ(sheet.users().size(), 2u);
    ASSERT_EQ(appInit.events.size(), 1u);

    confirm = true;
    sheet.onTap(1);
    pressIn(sheet.confirmation(), "Remove");
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[1], (std::pair<std::string, std::string>{"t1", "u2"}));
    ASSERT_EQ(sheet.users().size(), 1u);
    EXPECT_EQ(sheet.users()[0]->email, "ann@example.com");
    ASSERT_EQ(appInit.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(appInit.events[1]));

    EXPECT_EQ(closed, 0);
    appInit.set(app::ActivationRequired{false}); // the last user went: the sheet closes itself
    EXPECT_EQ(closed, 1);
}

// A removal the SDK fails or leaves unanswered is raised by the repository (and so by the
// removal the sheet is given): it is a removal the SDK did not confirm, and the restart that
// tells which users are left follows it as any other; nothing escapes the sheet's task.
TEST_F(HomePageTest, AUserListRemovalTheSdkFailedStillRestarts)
{
    int removals = 0;
    home::EditUsersListBottomSheet::Inputs in;
    in.users = twoUsers().users;
    in.removeUser = [&](std::string, std::string) -> QCoro::Task<bool> {
        ++removals;
        throw sdk_handler::SdkEventException("DeleteUserEventT failed with error: Bad state: request timed out");
        co_return true;
    };
    appInit.set(twoUsers());
    home::EditUsersListBottomSheet sheet(std::move(in), appInit);
    sheet.show();
    sheet.onTap(1);
    ASSERT_TRUE(sheet.confirmation());
    for (auto* button : sheet.confirmation()->findChildren<QPushButton*>())
        if (button->text() == "Remove")
            button->click();
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(sheet.users().size(), 2u) << "nobody was removed";
    ASSERT_EQ(appInit.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(appInit.events[0]));
}

// Every stop of Tab on the user list shows the keyboard with the kit's ring: "Close", each
// user's removal, "Done"; the scroller around the list is none of them.
TEST_F(HomePageTest, EveryTabStopOfTheUserListShowsTheKitsRing)
{
    home::EditUsersListBottomSheet::Inputs in;
    in.users = twoUsers().users;
    in.removeUser = [](std::string, std::string) -> QCoro::Task<bool> { co_return true; };
    in.close = [] {};
    appInit.set(twoUsers());
    home::EditUsersListBottomSheet sheet(std::move(in), appInit);
    test_support::showActive(sheet);
    QPushButton* done = nullptr;
    for (auto* button : sheet.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Done"))
            done = button;
    ASSERT_TRUE(done);
    const QList<QWidget*> stops = test_support::tabWalk(sheet, done);
    EXPECT_GE(stops.size(), 4) << "Close, two removals and Done";
    EXPECT_EQ(test_support::tabStopFaults(sheet, done).join(QStringLiteral("; ")).toStdString(), "");

    // and the question a removal asks: its answers show the ring too
    sheet.onTap(0);
    QDialog* question = sheet.confirmation();
    ASSERT_TRUE(question);
    QApplication::setActiveWindow(question);
    for (auto* answer : question->findChildren<QPushButton*>())
        EXPECT_TRUE(test_support::showsKitRing(*question, *answer)) << answer->text().toStdString();
}

// The user list's removal goes on when its sheet has gone (any state change closes it): the
// restart follows the SDK's answer, and nothing of the sheet is touched.
TEST_F(HomePageTest, AUserListRemovalAnsweredAfterTheSheetWentStillRestarts)
{
    home::EditUsersListBottomSheet::Inputs in;
    in.users = twoUsers().users;
    in.removeUser = [this](std::string, std::string) -> QCoro::Task<bool> {
        // the closure belongs to the sheet: nothing of it is read after the wait
        auto wait = bloc::delay(clock, kAnswerTime);
        co_await std::move(wait);
        co_return true;
    };
    appInit.set(twoUsers());
    auto sheet = std::make_unique<home::EditUsersListBottomSheet>(std::move(in), appInit);
    sheet->show();
    sheet->onTap(1);
    ASSERT_TRUE(sheet->confirmation());
    for (auto* button : sheet->confirmation()->findChildren<QPushButton*>())
        if (button->text() == "Remove")
            button->click();
    EXPECT_TRUE(appInit.events.empty()) << "nothing before the SDK answers";

    sheet.reset();
    clock.advance(kAnswerTime);
    ASSERT_EQ(appInit.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::RestartAppSdk>(appInit.events[0]));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A link of a sheet (the menu's Help) closes the sheet before it opens the address: the popup
// offering the address when no browser opens belongs to the window under the sheet and would
// wait unseen there until the sheet went.
TEST_F(HomePageTest, TheMenusHelpClosesItsSheetBeforeOpeningTheAddress)
{
    auto env = environment();
    env.helpUrl = QStringLiteral("https://help.example.com/");
    env.menuTexts.help = QStringLiteral("Help");
    QPointer<QDialog> sheet;
    std::vector<bool> sheetShownAtOpen;
    env.openUrl = [&](const QUrl&) {
        sheetShownAtOpen.push_back(sheet && sheet->isVisible());
        return false; // no browser
    };
    home::HomePage page(env, appInit);
    page.show();
    appInit.set(app::LoggedIn{"u1", "t1", "ann@example.com", "Ann Lee", "desk"});
    auto* dashboard = dynamic_cast<home::DashboardPage*>(page.body());
    ASSERT_TRUE(dashboard);
    dashboard->openMenu();
    sheet = dashboard->sheet();
    ASSERT_TRUE(sheet);
    QWidget* help = nullptr;
    for (auto* widget : sheet->findChildren<QWidget*>())
        if (dynamic_cast<menu::MenuItem*>(widget) && widget->accessibleName() == "Help")
            help = widget;
    ASSERT_TRUE(help);
    help->setFocus();
    QTest::keyClick(help, Qt::Key_Return);
    EXPECT_EQ(sheetShownAtOpen, std::vector<bool>{false}) << "the address was opened under the open sheet";
}
