#include "app/features/home/dashboard_page.h"
#include "authentication_ui/auth_screen.h"

#include "bloc/manual_clock.h"
#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

namespace stub = identity_server_stub;
using authentication_domain::LoginParams;
using authentication_domain::RemoveUserParams;
using authentication_domain::User;
using domain_core::Either;

struct FakeLogin : home::LoginUseCase
{
    std::vector<LoginParams> calls;
    int failures = 0; // the first answers, refused by the SDK
    bloc::Clock* answerClock = nullptr; // when set, the answer comes a second later on it
    QCoro::Task<Either<User>> call(LoginParams params) override
    {
        calls.push_back(params);
        if (answerClock)
            co_await bloc::delay(*answerClock, std::chrono::seconds(1));
        if (failures > 0) {
            --failures;
            co_return Either<User>(domain_core::makeFailure<domain_core::EventFailure>());
        }
        co_return Either<User>(User{"u1", params.tenantId, "Ann", "Lee", "ann@example.com"});
    }
};

struct FakeRemove : home::RemoveUserUseCase
{
    std::vector<RemoveUserParams> calls;
    bool answer = true;
    bloc::Clock* answerClock = nullptr; // when set, the answer comes a second later on it
    QCoro::Task<Either<bool>> call(RemoveUserParams params) override
    {
        calls.push_back(params);
        if (answerClock)
            co_await bloc::delay(*answerClock, std::chrono::seconds(1));
        co_return Either<bool>(answer);
    }
};

class SignInAndDashboardTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(server.start(), 0); }

    headless_v2::HeadlessV2ConfigModel config() const
    {
        return headless_v2::HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson());
    }

    static void typeAndPress(QWidget& root, const QString& text, const QString& button)
    {
        for (auto* entry : root.findChildren<QLineEdit*>())
            if (entry->isVisible() && !entry->isReadOnly()) {
                QTest::keyClicks(entry, text);
                break;
            }
        for (auto* b : root.findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == button) {
                b->click();
                return;
            }
        FAIL() << "no button " << button.toStdString();
    }

    // A sign-in screen's inputs for the stub's flow of `scope`, signing in through `login` for
    // the tenant "t1".
    authentication_ui::AuthScreen::Inputs inputs(headless_v2::JsonFormScope scope,
                                                 std::shared_ptr<headless_v2::HeadlessV2Service> service)
    {
        authentication_ui::AuthScreen::Inputs in;
        in.config = config();
        in.loginUseCase = &login;
        in.scope = scope;
        in.tenantId = "t1";
        in.service = std::move(service);
        return in;
    }

    // The first sign-in's flow as the user goes through it (address, code, new PIN), up to the
    // SDK's sign-in.
    static void goThroughTheFirstSignIn(QWidget& screen)
    {
        typeAndPress(screen, "ann@example.com", "Next");
        for (auto* entry : screen.findChildren<QLineEdit*>())
            if (entry->isVisible() && !entry->isReadOnly()) {
                QTest::keyClicks(entry, stub::kOtpCode); // the code posts itself
                break;
            }
        typeAndPress(screen, stub::kPin, "Sign in");
    }

    stub::IdentityServerStub server;
    bloc::ManualClock clock;
    FakeLogin login;
    FakeRemove remove;
};

TEST_F(SignInAndDashboardTest, TheSubsequentSignInSendsTheCodeWithItsClientIdAndTheUsersEmail)
{
    auto service = std::make_shared<stub::LoopbackHeadlessService>();
    std::vector<User> loggedIn;
    auto in = inputs(headless_v2::JsonFormScope::subsequentLogin, service);
    in.email = "ann@example.com";
    in.onLoggedIn = [&](User user) { loggedIn.push_back(user); };
    authentication_ui::AuthScreen screen(std::move(in), clock);
    screen.show();
    EXPECT_NE(server.lastRequestHeaders().find("X-VORLEX-OVTUSERID: ann@example.com"), std::string::npos);
    typeAndPress(screen, "1357", "Sign in");
    ASSERT_EQ(login.calls.size(), 1u);
    EXPECT_EQ(login.calls[0], (LoginParams{server.lastIssuedCode(), "stub-subsequent-login", "t1"}));
    ASSERT_EQ(loggedIn.size(), 1u);
    EXPECT_EQ(loggedIn[0].email, "ann@example.com");
}

// A sign-in that the SDK refuses once the identity server's flow has ended is told, and the flow
// starts afresh, so the user can sign in again; the ended flow's page stays on screen no more.
TEST_F(SignInAndDashboardTest, ASignInTheSdkRefusesStartsTheFlowAfreshForAnotherTry)
{
    auto service = std::make_shared<stub::LoopbackHeadlessService>();
    std::vector<User> loggedIn;
    login.failures = 1;
    auto in = inputs(headless_v2::JsonFormScope::subsequentLogin, service);
    in.email = "ann@example.com";
    in.onLoggedIn = [&](User user) { loggedIn.push_back(user); };
    authentication_ui::AuthScreen screen(std::move(in), clock);
    screen.show();
    const auto firstForm = screen.headlessScreen().cubit().currentForm()->formId;
    typeAndPress(screen, "1357", "Sign in");
    ASSERT_EQ(login.calls.size(), 1u);
    EXPECT_TRUE(loggedIn.empty());
    auto* failed = screen.findChild<QWidget*>(QStringLiteral("loginFailed"));
    ASSERT_TRUE(failed && failed->isVisible()) << "the failure is not told";
    failed->close();
    const auto& cubit = screen.headlessScreen().cubit();
    EXPECT_FALSE(cubit.state().isLoading) << "the ended flow stays on screen, loading for ever";
    ASSERT_TRUE(cubit.currentForm());
    EXPECT_EQ(cubit.currentForm()->formId, firstForm);
    typeAndPress(screen, "1357", "Sign in");
    ASSERT_EQ(login.calls.size(), 2u);
    EXPECT_EQ(loggedIn.size(), 1u);
}

// What of the user's presses reaches the widgets of `page` (key presses and releases, mouse
// presses, releases and double clicks), as the application delivers them.
class PressesReaching : public QObject
{
public:
    explicit PressesReaching(QWidget& page) : m_page(page) { qApp->installEventFilter(this); }
    ~PressesReaching() override { qApp->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && (widget == &m_page || (m_page.isAncestorOf(widget) && widget->window() == &m_page)))
                ++count;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget& m_page;
};

// A refused sign-in's message has no button: every way a user closes a message closes it, once,
// and starts the flow afresh once, and no part of the press that closed it reaches the page below
// (where the fresh flow's "Sign in" lies by then, a press beside the message included).
TEST_F(SignInAndDashboardTest, ARefusedSignInsMessageClosesEveryWayOnce)
{
    // Keys and clicks as the window system delivers them: to the screen's window (a popup takes
    // them from there), the event loop turning between a press and its release.
    const auto key = [](QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyPress(window, key, modifiers);
        QCoreApplication::processEvents();
        QTest::keyRelease(window, key, modifiers);
        QCoreApplication::processEvents();
    };
    const auto click = [](QWindow* window, QPoint at) {
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    using Way = std::function<void(QWindow* screen, QWidget& message, QPoint signIn)>;
    const struct
    {
        const char* what;
        Way close;
    } ways[] = {
        {"Escape", [&](QWindow* screen, QWidget&, QPoint) { key(screen, Qt::Key_Escape); }},
        {"Return", [&](QWindow* screen, QWidget&, QPoint) { key(screen, Qt::Key_Return); }},
        {"the keypad's Enter", [&](QWindow* screen, QWidget&, QPoint) { key(screen, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"a click on it", [&](QWindow*, QWidget& message, QPoint) { click(message.windowHandle(), message.rect().center()); }},
        {"a click beside it, on the sign-in button", [&](QWindow* screen, QWidget&, QPoint signIn) { click(screen, signIn); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        login.calls.clear();
        login.failures = 1;
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        auto in = inputs(headless_v2::JsonFormScope::subsequentLogin, service);
        in.email = "ann@example.com";
        authentication_ui::AuthScreen screen(std::move(in), clock);
        screen.resize(480, 860);
        screen.show();
        QApplication::setActiveWindow(&screen);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        QPoint signIn;
        for (auto* button : screen.findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == "Sign in")
                signIn = button->mapTo(&screen, button->rect().center());
        typeAndPress(screen, "1357", "Sign in");
        ASSERT_EQ(login.calls.size(), 1u);
        QPointer<QDialog> message = screen.findChild<QDialog*>(QStringLiteral("loginFailed"));
        ASSERT_TRUE(message && message->isVisible()) << "the failure is not told";
        ASSERT_FALSE(message->geometry().contains(screen.mapToGlobal(signIn))) << "the message covers the button";
        int finished = 0;
        QObject::connect(message, &QDialog::finished, [&finished] { ++finished; });
        const auto requests = service->requests.size();
        PressesReaching reaching(screen);
        way.close(screen.windowHandle(), *message, signIn);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!message || !message->isVisible()) << "the message stays";
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(service->requests.size(), requests + 1) << "the flow did not start afresh once";
        EXPECT_EQ(reaching.count, 0) << "the press went on to the page below";
        EXPECT_EQ(login.calls.size(), 1u) << "the press went on to the sign-in button";
        const auto& cubit = screen.headlessScreen().cubit();
        EXPECT_FALSE(cubit.state().isLoading);
        EXPECT_TRUE(cubit.currentForm());
    }
}

// The user leaves the wait for the SDK's sign-in (the identity server's flow has ended, the SDK
// takes its code) by Escape or the form's back arrow, which start the flow afresh, or the host
// takes the screen away (a restart of the SDK): the SDK's late answer signs nobody in and tells
// of no failure, the sign-in's wait is stopped for the layers below (which undo what the SDK
// did), and the fresh flow stays usable.
TEST_F(SignInAndDashboardTest, ASignInLeftWhileTheSdkTakesTheCodeSignsNobodyIn)
{
    using Screen = std::unique_ptr<authentication_ui::AuthScreen>;
    const struct
    {
        const char* what;
        bool screenGoes;
        std::function<void(Screen&)> leave;
    } ways[] = {
        {"Escape", false, [](Screen& screen) { QTest::keyClick(&screen->headlessScreen(), Qt::Key_Escape); }},
        {"the form's back arrow", false,
         [](Screen& screen) {
             for (auto* button : screen->findChildren<QToolButton*>())
                 if (button->isVisible() && button->accessibleName() == "Back") {
                     button->click();
                     return;
                 }
             FAIL() << "no back arrow";
         }},
        {"the screen goes", true, [](Screen& screen) { screen.reset(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        login.calls.clear();
        login.answerClock = &clock;
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        std::vector<User> loggedIn;
        auto in = inputs(headless_v2::JsonFormScope::login, service);
        in.onLoggedIn = [&](User user) { loggedIn.push_back(user); };
        auto screen = std::make_unique<authentication_ui::AuthScreen>(std::move(in), clock);
        screen->resize(480, 860);
        screen->show();
        goThroughTheFirstSignIn(*screen);
        ASSERT_EQ(login.calls.size(), 1u) << "the flow did not end in the SDK's sign-in";
        const auto requests = service->requests.size();
        way.leave(screen);
        if (!way.screenGoes)
            EXPECT_GT(service->requests.size(), requests) << "no fresh flow started";
        clock.advance(std::chrono::seconds(1)); // the SDK's late answer: signed in
        EXPECT_TRUE(loggedIn.empty()) << "a sign-in the user left signed them in";
        EXPECT_TRUE(login.calls[0].wait.stop_requested()) << "the SDK's work on it goes on";
        if (way.screenGoes)
            continue;
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("loginFailed")), nullptr);
        const auto& cubit = screen->headlessScreen().cubit();
        ASSERT_TRUE(cubit.currentForm());
        EXPECT_EQ(cubit.currentForm()->formId, "login-username") << "the fresh flow was replaced";
        EXPECT_FALSE(cubit.state().isLoading);
    }
}

// Once the SDK has signed the user in, the sign-in is the host's to finish (it names the device
// and keeps the address before the dashboard comes): the screen stays loading, and neither Escape
// nor the back arrows start another flow or leave for the host, whose sign-in the user would
// otherwise leave half done (a second sign-in left there ends the session of the first).
TEST_F(SignInAndDashboardTest, ASignInTheSdkCompletedCanNoLongerBeLeft)
{
    auto service = std::make_shared<stub::LoopbackHeadlessService>();
    int hostBacks = 0;
    std::vector<User> loggedIn;
    auto in = inputs(headless_v2::JsonFormScope::login, service);
    in.onBack = [&] { ++hostBacks; }; // a further user's sign-in: back leads to the host
    in.onLoggedIn = [&](User user) { loggedIn.push_back(user); };
    authentication_ui::AuthScreen screen(std::move(in), clock);
    screen.resize(480, 860);
    screen.show();
    goThroughTheFirstSignIn(screen);
    ASSERT_EQ(loggedIn.size(), 1u);
    for (auto* button : screen.findChildren<QToolButton*>())
        EXPECT_FALSE(button->isVisible() && button->accessibleName() == "Back") << "an arrow that leads nowhere";
    const auto requests = service->requests.size();
    QTest::keyClick(&screen.headlessScreen(), Qt::Key_Escape);
    EXPECT_TRUE(screen.headlessScreen().goBack()) << "Escape went on to the window below";
    for (auto* button : screen.findChildren<QToolButton*>())
        if (button->isVisible() && button->accessibleName() == "Back")
            button->click();
    EXPECT_EQ(service->requests.size(), requests) << "another flow started";
    EXPECT_EQ(hostBacks, 0);
    EXPECT_TRUE(screen.headlessScreen().cubit().state().isLoading);
    EXPECT_EQ(login.calls.size(), 1u);
}

// The identity server's last page may carry a notice beside the code (a non-severe error): its
// popup stays over the screen while the SDK signs the user in, and its buttons are the server's.
// Once the SDK has signed the user in, none of them starts another flow or the host's restart:
// a second flow's sign-in, left there, would end the first one's session.
TEST_F(SignInAndDashboardTest, APopupOfTheLastPageNoLongerLeavesASignInTheSdkCompleted)
{
    const auto lastPage = [this](const std::string& action) {
        const std::string html =
            "<html><body><p id=\"error-msg\">{\"title\":{\"en\":\"Note\"},\"errorMessage\":{\"en\":\"Read this\"},"
            "\"severe\":false,\"buttons\":[{\"text\":{\"en\":\"Again\"},\"action\":\""
            + action + "\"}]}</p><form action=\"" + server.redirectUrl()
            + "\"><input name=\"code\" value=\"the-code\"></form></body></html>";
        sdk_handler::HttpResponseModel answer;
        answer.code = 200;
        answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
        answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
        return answer;
    };
    for (const char* action : {"reload_flow", "login", "forgotPin", "subsequentLogin"}) {
        SCOPED_TRACE(action);
        login.calls.clear();
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        service->canned.push_back(lastPage(action));
        service->canned.push_back(lastPage(action)); // a second flow would end at once as well
        service->answerClock = &clock; // each page comes a second after its request
        service->answerTime = std::chrono::seconds(1);
        int restarts = 0;
        int loggedIn = 0;
        auto in = inputs(headless_v2::JsonFormScope::login, service);
        in.onRestart = [&] { ++restarts; };
        in.onLoggedIn = [&](User) { ++loggedIn; };
        authentication_ui::AuthScreen screen(std::move(in), clock);
        screen.resize(480, 860);
        screen.show();
        clock.advance(std::chrono::seconds(1));
        ASSERT_EQ(loggedIn, 1);
        QDialog* popup = screen.headlessScreen().popup();
        ASSERT_TRUE(popup && popup->isVisible());
        const auto requests = service->requests.size();
        for (auto* button : popup->findChildren<QPushButton*>())
            if (button->text() == "Again")
                button->click();
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(service->requests.size(), requests) << "another flow started";
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(login.calls.size(), 1u);
        EXPECT_TRUE(screen.headlessScreen().cubit().state().isLoading);
    }
}

// A refused sign-in is told first; the flow starts afresh only once the user closed the popup,
// never under it. An identity server that ends every fresh flow at once (its session signs
// the user in again) with an SDK that keeps refusing asks the SDK once per close, never in a
// loop of its own, and never stacks a second popup.
TEST_F(SignInAndDashboardTest, ARefusedSignInStartsAfreshOnlyWhenItsPopupIsClosed)
{
    const auto endsAtOnce = [this] {
        const std::string html = "<html><body><form action=\"" + server.redirectUrl()
                                 + "\"><input name=\"code\" value=\"again\"></form></body></html>";
        sdk_handler::HttpResponseModel answer;
        answer.code = 200;
        answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
        answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
        return answer;
    };
    auto service = std::make_shared<stub::LoopbackHeadlessService>();
    for (int i = 0; i < 4; ++i)
        service->canned.push_back(endsAtOnce());
    service->answerClock = &clock; // each page comes a second after its request
    service->answerTime = std::chrono::seconds(1);
    login.failures = 1000;
    auto in = inputs(headless_v2::JsonFormScope::login, service);
    authentication_ui::AuthScreen screen(std::move(in), clock);
    screen.show();
    const auto shownPopups = [&screen] {
        int shown = 0;
        for (auto* widget : screen.findChildren<QWidget*>(QStringLiteral("loginFailed")))
            shown += widget->isVisible();
        return shown;
    };
    for (std::size_t press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        clock.advance(std::chrono::seconds(1));
        ASSERT_EQ(login.calls.size(), press) << "the SDK was asked without a press";
        EXPECT_EQ(service->requests.size(), press) << "the flow started afresh under the popup";
        ASSERT_EQ(shownPopups(), 1);
        EXPECT_TRUE(screen.headlessScreen().cubit().state().isLoading);
        clock.advance(std::chrono::seconds(5)); // the popup is left open a while
        EXPECT_EQ(login.calls.size(), press) << "the SDK was asked without a press";
        EXPECT_EQ(shownPopups(), 1) << "popups stack up";
        for (auto* widget : screen.findChildren<QWidget*>(QStringLiteral("loginFailed")))
            if (widget->isVisible())
                widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    clock.advance(std::chrono::seconds(1)); // the last fresh flow's page: no request left on the clock
    EXPECT_EQ(login.calls.size(), 4u);
}

// The screen's remove-account button: a confirmed removal ends in onUserRemoved, one the
// SDK did not confirm is handed to the owner to show, and the screen stays.
TEST_F(SignInAndDashboardTest, TheSignInRemovalEndsInTheOwnersCallbacks)
{
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        const std::string form = R"({"formId":"r","formInputs":[],"formDisplayButtons":)"
                                 R"([{"text":{"en":"Remove"},"action":"removeAccount"}]})";
        std::string escaped;
        for (const char c : form)
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        const std::string html = "<html><body><form action=\"" + server.baseUrl() + "/p\"><input id=\"jsonInput\" value=\""
                                 + escaped + "\"></form></body></html>";
        sdk_handler::HttpResponseModel answer;
        answer.code = 200;
        answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
        answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        service->canned.push_back(answer);
        remove.answer = confirmed;
        remove.calls.clear();
        int removed = 0;
        std::vector<std::string> failures;
        auto in = inputs(headless_v2::JsonFormScope::subsequentLogin, service);
        in.removeUserUseCase = &remove;
        in.userId = "u1";
        in.onUserRemoved = [&] { ++removed; };
        in.onRemoveFailed = [&](QWidget&, const std::string& message) { failures.push_back(message); };
        authentication_ui::AuthScreen screen(std::move(in), clock);
        screen.show();
        typeAndPress(screen, QString(), "Remove");
        ASSERT_EQ(remove.calls.size(), 1u);
        EXPECT_EQ(remove.calls[0], (RemoveUserParams{"u1", "t1"}));
        EXPECT_EQ(removed, confirmed ? 1 : 0);
        EXPECT_EQ(failures, confirmed ? std::vector<std::string>{}
                                      : std::vector<std::string>{headless_v2::TextConfigModel().removeFailedMessage});
    }
}

// A second press of the remove-account button while the SDK is still removing asks nothing
// more of it; once the answer came (a refusal here), the user may ask again.
TEST_F(SignInAndDashboardTest, APressWhileTheRemovalIsOnItsWayAsksNothing)
{
    const std::string form = R"({"formId":"r","formInputs":[],"formDisplayButtons":)"
                             R"([{"text":{"en":"Remove"},"action":"removeAccount"}]})";
    std::string escaped;
    for (const char c : form)
        escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
    const std::string html = "<html><body><form action=\"" + server.baseUrl() + "/p\"><input id=\"jsonInput\" value=\""
                             + escaped + "\"></form></body></html>";
    sdk_handler::HttpResponseModel answer;
    answer.code = 200;
    answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
    answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
    auto service = std::make_shared<stub::LoopbackHeadlessService>();
    service->canned.push_back(answer);
    remove.answer = false;
    remove.answerClock = &clock;
    std::vector<std::string> failures;
    auto in = inputs(headless_v2::JsonFormScope::subsequentLogin, service);
    in.removeUserUseCase = &remove;
    in.userId = "u1";
    in.onRemoveFailed = [&](QWidget&, const std::string& message) { failures.push_back(message); };
    authentication_ui::AuthScreen screen(std::move(in), clock);
    screen.show();
    typeAndPress(screen, QString(), "Remove");
    typeAndPress(screen, QString(), "Remove");
    EXPECT_EQ(remove.calls.size(), 1u) << "a second removal while the first was on its way";
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(failures.size(), 1u);
    typeAndPress(screen, QString(), "Remove");
    EXPECT_EQ(remove.calls.size(), 2u) << "the refused removal may be asked for again";
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(SignInAndDashboardTest, RemovingTheDeviceRemovesTheUserAndRestarts)
{
    std::vector<bool> gate;
    int restarts = 0;
    home::DashboardPage::Inputs in;
    in.fullName = "Ann Lee";
    in.userId = "u1";
    in.tenantId = "t1";
    in.removeUser = &remove;
    in.config = [this] { return config(); };
    in.service = [] { return std::make_shared<stub::LoopbackHeadlessService>(); };
    in.restart = [&] { ++restarts; };
    in.openForTransactions = [&](bool open) { gate.push_back(open); };
    {
        home::DashboardPage page(std::move(in), clock);
        page.show();
        EXPECT_EQ(gate, std::vector<bool>{true}); // opened at once
        page.openRemoveDevice();
        ASSERT_TRUE(page.sheet());
        for (auto* b : page.sheet()->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == "Remove") {
                b->click();
                break;
            }
        ASSERT_EQ(remove.calls.size(), 1u);
        EXPECT_EQ(remove.calls[0], (RemoveUserParams{"u1", "t1"}));
        EXPECT_EQ(restarts, 1);
    }
    EXPECT_EQ(gate, (std::vector<bool>{true, false})); // closed when the page goes
}

// The dashboard of a signed-in user with a change-PIN sheet over it.
class ChangePinSheetTest : public SignInAndDashboardTest
{
protected:
    std::unique_ptr<home::DashboardPage> openDashboard(std::shared_ptr<stub::LoopbackHeadlessService> service)
    {
        home::DashboardPage::Inputs in;
        in.fullName = "Ann Lee";
        in.userId = "u1";
        in.tenantId = "t1";
        in.config = [this] { return config(); };
        in.service = [service] { return service; };
        in.restart = [this] { ++restarts; };
        in.removeUser = &remove;
        auto page = std::make_unique<home::DashboardPage>(std::move(in), clock);
        page->resize(480, 860);
        page->show();
        return page;
    }

    static void press(QWidget& root, const QString& label)
    {
        for (auto* b : root.findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == label) {
                b->click();
                return;
            }
        FAIL() << "no button " << label.toStdString();
    }

    static bool saysPinChanged(const QWidget& page)
    {
        for (const auto* dialog : page.findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->windowTitle() == "Success!")
                return true;
        return false;
    }

    // The sheet is gone once the deletion its close asked for has run.
    static bool sheetClosed(const home::DashboardPage& page)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.sheet() == nullptr || !page.sheet()->isVisible();
    }

    // A page of the identity server: a form of this description, or, with `endCode`, the
    // end of a flow whose form is posted to the redirect URI with that code.
    sdk_handler::HttpResponseModel page(const std::string& json, const std::string& endCode = {}) const
    {
        std::string html;
        if (endCode.empty()) {
            std::string escaped;
            for (const char c : json)
                escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
            html = "<html><body><form action=\"" + server.baseUrl() + "/p\"><input id=\"jsonInput\" value=\""
                   + escaped + "\"></form></body></html>";
        } else {
            html = "<html><body><form action=\"" + server.redirectUrl() + "\"><input name=\"code\" value=\""
                   + endCode + "\"></form></body></html>";
        }
        sdk_handler::HttpResponseModel answer;
        answer.code = 200;
        answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
        answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
        return answer;
    }

    int restarts = 0;
};

// Only the change-PIN flow's own end changed a PIN. A form of the sheet may switch to
// another flow (a sign-in, a forgotten PIN); that flow's end closes the sheet and says
// nothing of a PIN, and the code it brings signs nobody in.
TEST_F(ChangePinSheetTest, OnlyTheChangePinFlowsOwnEndSaysThePinChanged)
{
    {
        SCOPED_TRACE("the change-PIN flow to its end");
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        auto dashboard = openDashboard(service);
        dashboard->openChangePin();
        ASSERT_TRUE(dashboard->sheet());
        QList<QLineEdit*> entries;
        for (auto* entry : dashboard->sheet()->findChildren<QLineEdit*>())
            if (entry->isVisible())
                entries.push_back(entry);
        ASSERT_EQ(entries.size(), 2);
        QTest::keyClicks(entries[0], stub::kPin);
        QTest::keyClicks(entries[1], "2468");
        press(*dashboard->sheet(), "Change");
        press(*dashboard->sheet(), "Done");
        EXPECT_TRUE(sheetClosed(*dashboard));
        EXPECT_TRUE(saysPinChanged(*dashboard));
    }
    const struct
    {
        const char* what;
        const char* action; // of the change-PIN form's second button
    } others[] = {
        {"a sign-in started in the sheet", "login"},
        {"a forgotten PIN started in the sheet", "forgotPin"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.what);
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        service->canned.push_back(page(std::string(R"({"formId":"change-pin","formInputs":[],"formDisplayButtons":[)")
                                       + R"({"text":{"en":"Change"},"action":"submit"},)"
                                       + R"({"text":{"en":"Other"},"action":")" + other.action + R"("}]})"));
        service->canned.push_back(page({}, "carls-code"));
        auto dashboard = openDashboard(service);
        dashboard->openChangePin();
        ASSERT_TRUE(dashboard->sheet());
        press(*dashboard->sheet(), "Other");
        EXPECT_TRUE(service->canned.empty()) << "the other flow ran to its end";
        EXPECT_TRUE(sheetClosed(*dashboard));
        EXPECT_FALSE(saysPinChanged(*dashboard));
        EXPECT_EQ(login.calls.size(), 0u);
        EXPECT_EQ(restarts, 0);
    }
}

// The change-PIN form's back arrow leaves the sheet: it never turns into a sign-in page
// over a signed-in dashboard.
TEST_F(ChangePinSheetTest, BackInTheChangePinFormClosesTheSheet)
{
    auto service = std::make_shared<stub::LoopbackHeadlessService>();
    auto dashboard = openDashboard(service);
    dashboard->openChangePin();
    ASSERT_TRUE(dashboard->sheet());
    ASSERT_EQ(dashboard->sheet()->findChildren<QLineEdit*>().size(), 2);
    const auto requests = service->requests.size();
    QToolButton* back = nullptr;
    for (auto* button : dashboard->sheet()->findChildren<QToolButton*>())
        if (button->isVisible() && button->accessibleName() == "Back")
            back = button;
    ASSERT_TRUE(back);
    back->click();
    for (std::size_t i = requests; i < service->requests.size(); ++i)
        EXPECT_EQ(service->requests[i].url.find(std::string("client_id=") + stub::kLoginClient), std::string::npos)
            << "no sign-in starts";
    EXPECT_TRUE(sheetClosed(*dashboard));
    EXPECT_FALSE(saysPinChanged(*dashboard));
}

// The removal sheet removes the user only at the removal flow's own end. A flow its form
// switched to (a sign-in, a forgotten PIN) ends by closing the sheet: nobody is removed from
// the device and nobody is signed in.
TEST_F(ChangePinSheetTest, OnlyTheRemovalFlowsOwnEndRemovesTheUser)
{
    for (const char* action : {"login", "forgotPin"}) {
        SCOPED_TRACE(action);
        remove.calls.clear();
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        service->canned.push_back(page(std::string(R"({"formId":"remove-device","formInputs":[],"formDisplayButtons":[)")
                                       + R"({"text":{"en":"Remove"},"action":"submit"},)"
                                       + R"({"text":{"en":"Other"},"action":")" + action + R"("}]})"));
        service->canned.push_back(page({}, "carls-code"));
        auto dashboard = openDashboard(service);
        dashboard->openRemoveDevice();
        ASSERT_TRUE(dashboard->sheet());
        press(*dashboard->sheet(), "Other");
        EXPECT_TRUE(service->canned.empty()) << "the other flow ran to its end";
        EXPECT_TRUE(sheetClosed(*dashboard));
        EXPECT_TRUE(remove.calls.empty());
        EXPECT_TRUE(login.calls.empty());
        EXPECT_EQ(restarts, 0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
