// Runs the headless sign-in, change-PIN and remove-device flows and the remote update
// notice against an in-process identity-server stub. With --shots <folder> it walks
// through them by itself and saves a picture of every screen on the way. With
// DEMO_REMOVAL_REFUSED set, the device removal at the end of its flow is refused.

#include "app/features/home/dashboard_page.h"
#include "app/features/home/welcome_page.h"
#include "app_update/notice/remote_update_notice.h"
#include "authentication_ui/auth_screen.h"
#include "bloc/clock.h"
#include "headless_v2/src/ui/headless_v2_screen.h"
#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"
#include "menu/menu_bottom_sheet.h"

#include <httplib.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <iostream>

namespace {

namespace stub = identity_server_stub;
using headless_v2::HeadlessV2Screen;
using headless_v2::JsonFormScope;

// Stand-ins for the SDK's use cases: the demo has no SDK behind it.
struct DemoLogin : home::LoginUseCase
{
    // Every login succeeds as the same fixed user, and only the tenant comes from the caller.
    // Taking the params by value keeps them alive in the coroutine's frame.
    QCoro::Task<domain_core::Either<authentication_domain::User>> call(authentication_domain::LoginParams params) override
    {
        co_return domain_core::Either<authentication_domain::User>(
            authentication_domain::User{"u1", params.tenantId, "Ann", "Lee", "ann@example.com"});
    }
};

// Answers true whatever it is asked. The demo needs it only for the logout.
template <typename Params>
struct DemoYes : domain_core::UseCase<bool, Params>
{
    QCoro::Task<domain_core::Either<bool>> call(Params) override { co_return domain_core::Either<bool>(true); }
};

// The removal, refused (as the SDK may refuse it) while DEMO_REMOVAL_REFUSED is set.
struct DemoRemoval : domain_core::UseCase<bool, authentication_domain::RemoveUserParams>
{
    // The variable is read anew at each removal, and set to an empty value it still counts as set.
    // A refusal travels as the value false inside the result.
    QCoro::Task<domain_core::Either<bool>> call(authentication_domain::RemoveUserParams) override
    {
        co_return domain_core::Either<bool>(!qEnvironmentVariableIsSet("DEMO_REMOVAL_REFUSED"));
    }
};

// The state behind both ways to run: pages are swapped in one stack, and the walk's steps drive
// whichever is on top. Pages get plain pointers to the use cases and the clock, so those are
// declared before the window: members go in reverse order, and the window takes its pages with it
// first. Needs a QApplication, since it holds widgets.
struct Demo
{
    DemoLogin login;
    DemoYes<domain_core::NoParams> logout;
    DemoRemoval removeUser;
    stub::IdentityServerStub server;
    bloc::SystemClock clock;
    QMainWindow window;
    QStackedWidget* stack = new QStackedWidget(&window);
    // The folder for the pictures. Empty means a run by hand, in which save does nothing.
    QString shots;
    // One counter for save, saveSheet and updateNotice, so that the file names sort in the order
    // of the walk.
    int shot = 0;
    std::vector<std::function<void()>> steps;
    // The sign-in screen that press, type and save work on, not owned. It is null while another
    // kind of page is shown through show.
    HeadlessV2Screen* screen = nullptr;

    void save(const QString& name)
    {
        if (shots.isEmpty())
            return;
        // Up to 220 characters of the last posted form, from "formInputs" on. When that word is
        // absent, find gives npos, and the min turns it into the size, so substr returns an empty
        // string instead of throwing.
        if (qEnvironmentVariableIsSet("DEMO_TRACE"))
            std::cerr << name.toStdString() << " after " << server.lastPostedForm().substr(std::min(server.lastPostedForm().size(), server.lastPostedForm().find("formInputs")), 220) << "\n";
        // Lets pending layout, paint and network events run, so that the picture shows the page as
        // it now stands.
        QApplication::processEvents();
        QPixmap picture = window.grab();
        if (screen && screen->popup()) {
            // the popup is its own window: draw it over the middle of the page
            QPainter painter(&picture);
            const QPixmap popup = screen->popup()->grab();
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap((picture.width() - popup.width()) / 2, (picture.height() - popup.height()) / 2, popup);
        }
        // With the folder "out", the first picture "welcome" becomes out/01-welcome.png. The
        // folder must exist already, as QPixmap::save creates none.
        picture.save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(++shot, 2, 10, QLatin1Char('0')).arg(name));
    }

    // Built at each call, because the addresses in it hold the port the stub got: the server must
    // have been started before.
    headless_v2::HeadlessV2ConfigModel config() const
    {
        return headless_v2::HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson());
    }

    headless_v2::TextConfigModel texts() const
    {
        headless_v2::TextConfigModel t;
        t.networkPopup = {"Connection Lost", "Please check your network connection or try again later", "Retry"};
        t.deviceUnlinkedMessage = "Device has been unlinked, Please remove account and reactivate again in this device.";
        return t;
    }

    // Puts a page on top. The stack becomes its owner, and the earlier pages stay in it
    // underneath.
    void show(QWidget* page)
    {
        stack->addWidget(page);
        stack->setCurrentWidget(page);
        // Cleared for every page, so a caller that shows a sign-in screen must set it after this
        // call, as signIn does.
        screen = nullptr;
    }

    void welcome()
    {
        show(new home::WelcomePage([this] { signIn(); }, stack));
    }

    void signIn()
    {
        authentication_ui::AuthScreen::Inputs in;
        in.config = config();
        in.loginUseCase = &login;
        in.scope = JsonFormScope::login;
        in.onLoggedIn = [this](authentication_domain::User user) { dashboard(user); };
        in.tenantId = "t1";
        in.service = std::make_shared<stub::LoopbackHeadlessService>();
        in.textConfig = texts();
        in.requestBytes = {'D', 'E', 'M', 'O', 'R', 'E', 'Q', '1'};
        in.showMenu = [] {};
        // A restart leads back to the welcome page, from which signIn builds a new screen with a
        // new service.
        in.onRestart = [this] { welcome(); };
        auto* auth = new authentication_ui::AuthScreen(std::move(in), clock, stack);
        show(auth);
        screen = &auth->headlessScreen();
    }

    void dashboard(const authentication_domain::User& user)
    {
        home::DashboardPage::Inputs in;
        in.fullName = QString::fromStdString(user.givenName + " " + user.familyName);
        in.deviceName = QStringLiteral("demo-desktop");
        in.userId = user.userId;
        in.tenantId = user.tenantId;
        in.logout = &logout;
        in.removeUser = &removeUser;
        // Handed over as functions, not values: each call makes a fresh configuration, and below a
        // fresh service with its token already set.
        in.config = [this] { return config(); };
        in.service = [] {
            auto service = std::make_shared<stub::LoopbackHeadlessService>();
            // Not one of the random access tokens the stub gives out at a sign-in, so a change-PIN
            // request that carries it is tied to no signed-in account.
            service->token = "demo-token";
            return std::shared_ptr<headless_v2::HeadlessV2Service>(service);
        };
        in.textConfig = texts();
        in.requestBytes = {'D', 'E', 'M', 'O', 'R', 'E', 'Q', '1'};
        in.helpUrl = QStringLiteral("https://example.invalid/help");
        // Put off to the next turn of the event loop, so that the dashboard's own code has
        // returned before another page replaces it.
        in.restart = [this] { QTimer::singleShot(0, [this] { welcome(); }); };
        board = new home::DashboardPage(std::move(in), clock, stack);
        show(board);
    }

    // The picture of the window with the dashboard's sheet (a window of its own) over it.
    void saveSheet(const QString& name)
    {
        // Meant for the walk only: unlike save, it does not check that a folder was given.
        QApplication::processEvents();
        QPixmap picture = window.grab();
        // Without a sheet the picture is the window alone. The painter's scope ends with this
        // block, since a pixmap takes one active painter at a time and the loop below opens
        // others.
        if (board && board->sheet()) {
            QPainter painter(&picture);
            painter.drawPixmap(0, 0, board->sheet()->grab());
            // our widgets have no meta-object of their own: findChild could not tell them apart
            HeadlessV2Screen* sheetScreen = nullptr;
            for (auto* widget : board->sheet()->findChildren<QWidget*>())
                if (!sheetScreen)
                    sheetScreen = dynamic_cast<HeadlessV2Screen*>(widget);
            if (sheetScreen && sheetScreen->popup()) {
                const QPixmap popup = sheetScreen->popup()->grab();
                painter.drawPixmap((picture.width() - popup.width()) / 2, (picture.height() - popup.height()) / 2, popup);
            }
        }
        // Message boxes are windows too, so the window's own picture lacks them. Closed ones
        // remain children of the window and are skipped by their visibility.
        for (auto* box : window.findChildren<QMessageBox*>()) {
            if (!box->isVisible())
                continue;
            QPainter painter(&picture);
            const QPixmap popup = box->grab();
            painter.drawPixmap((picture.width() - popup.width()) / 2, (picture.height() - popup.height()) / 2, popup);
        }
        picture.save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(++shot, 2, 10, QLatin1Char('0')).arg(name));
    }

    // Turns null by itself if the page is deleted. The walk's steps that use the sheet need a
    // dashboard to have been shown first.
    QPointer<home::DashboardPage> board;

    // Opens a flow directly, without the welcome page or AuthScreen around it. The walk uses it to
    // show the popup for an unlinked device.
    void open(JsonFormScope scope)
    {
        HeadlessV2Screen::Inputs inputs;
        inputs.config = config();
        inputs.scope = scope;
        auto service = std::make_shared<stub::LoopbackHeadlessService>();
        service->token = "demo-token";
        inputs.service = service;
        inputs.textConfig.networkPopup = {"No connection", "Please check your connection.", "Retry"};
        inputs.textConfig.deviceUnlinkedMessage = "This device is no longer linked to your account.";
        inputs.requestBytes = {'D', 'E', 'M', 'O', 'R', 'E', 'Q', '1'};
        inputs.users = {"ann@example.com", "bob@example.com"};
        inputs.userIdHeader = "ann@example.com";
        inputs.showMenu = [] {};
        inputs.onBack = [] {};
        // Ends on a plain label that names the scope and says whether a code came, without showing
        // the code itself.
        inputs.onSuccess = [this](JsonFormScope s, std::optional<std::string>, std::optional<std::string> code) {
            auto* done = new QLabel(QStringLiteral("%1 ended%2")
                                        .arg(QString::fromStdString(headless_v2::toString(s)),
                                             code ? QStringLiteral(": authorisation code received") : QString()),
                                    stack);
            done->setAlignment(Qt::AlignCenter);
            done->setStyleSheet(QStringLiteral("font-size: 22px;"));
            stack->addWidget(done);
            stack->setCurrentWidget(done);
        };
        // Set directly and not through show, which would clear the pointer again.
        screen = new HeadlessV2Screen(std::move(inputs), clock, stack);
        stack->addWidget(screen);
        stack->setCurrentWidget(screen);
    }

    // The index counts visible fields only, from 0, so hidden ones do not shift it. Past the last
    // it returns null. A sign-in screen must be open, as the pointer is used unchecked.
    QLineEdit* entry(int index)
    {
        auto entries = screen->findChildren<QLineEdit*>();
        std::vector<QLineEdit*> visible;
        for (auto* e : entries)
            if (e->isVisible())
                visible.push_back(e);
        return index < static_cast<int>(visible.size()) ? visible[index] : nullptr;
    }

    // Replaces what the field holds, one character at a time, so a six-digit code arrives as six
    // edits. Without such a field nothing happens.
    void type(int index, const QString& text)
    {
        if (QLineEdit* e = entry(index)) {
            e->setFocus();
            e->clear();
            for (const QChar c : text)
                e->insert(c); // emits textEdited, as typing does
        }
    }

    // Clicks the first visible, enabled button with this label in the window, and failing that one
    // in the screen's popup. It returns right after the click, as the click may change the widgets
    // being walked through. A missing button is only reported, and the walk goes on.
    void press(const QString& label)
    {
        for (auto* button : window.findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == label && button->isEnabled()) {
                button->click();
                return;
            }
        if (screen && screen->popup())
            for (auto* button : screen->popup()->findChildren<QPushButton*>())
                if (button->text() == label) {
                    button->click();
                    return;
                }
        std::cerr << "no button " << label.toStdString() << "\n";
    }

    // Switches the stub, fetches the settings document over HTTP as an application would, and
    // pictures the notice that follows. The stub offers the same newer build in both scenarios
    // used here: "available" has an update-by date in 2099, "expired" one in 2020.
    void updateNotice(const std::string& scenario, const QString& name)
    {
        server.setUpdateScenario(scenario);
        httplib::Client client("127.0.0.1", std::stoi(server.baseUrl().substr(server.baseUrl().rfind(':') + 1)));
        // Blocks the GUI thread until the answer is there, which works because the stub serves on
        // a thread of its own.
        const auto answer = client.Get(stub::kSettingsPath);
        std::optional<app_update::AppUpdateModel> document;
        // After a failed request or another status (the stub sends 404 for "none") the document
        // stays empty, and decide is asked all the same.
        if (answer && answer->status == 200)
            document = app_update::AppUpdateModel::fromJson(answer->body);
        const auto decision = app_update::decide(document, 120, QDateTime::currentSecsSinceEpoch());
        if (decision.state != app_update::NoticeState::available)
            return;
        auto* box = new QMessageBox(&window);
        // The message may hold text from the server, so markup in it is shown as typed and not
        // rendered.
        box->setTextFormat(Qt::PlainText);
        if (decision.status == app_update::AppUpdateStatus::versionAvailable) {
            box->setWindowTitle(QStringLiteral("Update available"));
            box->setText(QStringLiteral("Update available\n\n")
                         + QString::fromStdString(app_update::availableMessage(*decision.document)));
        } else {
            box->setWindowTitle(QStringLiteral("Update required"));
            box->setText(QStringLiteral("Update required\n\nThis version is no longer supported. Please install the new version."));
        }
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        // Shown, not executed: exec would wait for a click that nobody makes during the walk.
        box->show();
        QApplication::processEvents();
        QPixmap picture = window.grab();
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 61));
        const QPixmap dialog = box->grab();
        painter.drawPixmap((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2, dialog);
        picture.save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(++shot, 2, 10, QLatin1Char('0')).arg(name));
        // Only hides the box, which lives on as a child of the window until that goes.
        box->close();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Demo demo;
    // The start gives the port, or -1 when none could be bound. It comes before any page, as their
    // configuration needs the address.
    if (demo.server.start() <= 0)
        return 1;
    // Stops one short of the end, so a folder always follows the flag. A "--shots" as the last
    // argument is ignored, and the demo then runs by hand.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("--shots"))
            demo.shots = QString::fromLocal8Bit(argv[i + 1]);
    demo.window.setCentralWidget(demo.stack);
    demo.window.resize(480, 860);
    demo.window.setWindowTitle(QStringLiteral("Server-driven sign-in"));
    demo.window.show();
    demo.welcome();
    if (demo.shots.isEmpty())
        return app.exec();

    auto& d = demo;
    // As Demo::press, but under a given root: the dashboard's sheet is a window of its own, with
    // buttons that press does not look for there.
    const auto pressIn = [&](QWidget* root, const QString& label) {
        for (auto* button : root->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == label && button->isEnabled()) {
                button->click();
                return;
            }
        std::cerr << "no button " << label.toStdString() << "\n";
    };
    // The counter moves on visible fields only, because the visibility is tested first: index 1 is
    // the second visible field. Nothing is cleared, so the field should be empty.
    const auto typeIn = [&](QWidget* root, int index, const QString& text) {
        int i = 0;
        for (auto* e : root->findChildren<QLineEdit*>())
            if (e->isVisible() && i++ == index)
                for (const QChar c : text)
                    e->insert(c);
    };
    // Menu entries are found by their accessible name and their type, then clicked with a
    // simulated mouse.
    const auto menuItem = [&](const QString& name) {
        for (auto* w : d.board->sheet()->findChildren<QWidget*>())
            if (w->accessibleName() == name && dynamic_cast<menu::MenuItem*>(w)) {
                QTest::mouseClick(w, Qt::LeftButton);
                return;
            }
    };
    // Each step saves what the step before it led to, then acts to bring up the next page, so
    // their order matters. The form for the one-time code has no button: typing the code must be
    // enough to send it. The stub's scenario is switched before the screen opens, as it is read
    // when the sign-in page is requested.
    d.steps = {
        [&] { d.save("welcome"); pressIn(&d.window, "Get Started"); },
        [&] { d.save("login-email"); d.type(0, "ann@example.com"); d.save("login-email-typed"); d.press("Next"); },
        [&] { d.save("login-otp"); d.type(0, "000000"); },
        [&] { d.save("login-otp-wrong"); d.press("Try again"); d.type(0, stub::kOtpCode); },
        [&] { d.save("login-pin"); d.type(0, "1357"); d.press("Sign in"); },
        [&] { d.save("dashboard"); d.board->openMenu(); },
        [&] { d.saveSheet("menu"); menuItem("Change Pin"); },
        [&] { d.saveSheet("change-pin"); typeIn(d.board->sheet(), 0, "1357"); typeIn(d.board->sheet(), 1, "2468");
              pressIn(d.board->sheet(), "Change"); },
        [&] { d.saveSheet("change-pin-complete"); pressIn(d.board->sheet(), "Done"); },
        [&] { d.saveSheet("change-pin-success"); for (auto* b : d.window.findChildren<QMessageBox*>()) b->close();
              // The menu must be open again here, since the next step looks for its entry in the
              // sheet.
              d.board->openMenu(); },
        [&] { menuItem("Remove device"); },
        [&] { d.saveSheet("remove-device"); pressIn(d.board->sheet(), "Remove"); },
        [&] { d.save("back-to-welcome"); d.server.setScenario("unlinked"); d.open(JsonFormScope::login); },
        [&] { d.save("unlinked-popup"); d.server.setScenario("normal"); },
        [&] { d.updateNotice("available", "update-available"); d.updateNotice("expired", "update-expired"); },
        [&] { app.quit(); },
    };
    std::size_t next = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The index moves on before the step runs: save handles events, and a timer tick among
        // them then gets the next step, not the same one again.
        if (next < d.steps.size())
            d.steps[next++]();
    });
    // A step has this long, in milliseconds, to bring up the page that the next one pictures.
    timer.start(300);
    return app.exec();
}
