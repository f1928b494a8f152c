// Runs the transaction screens on the stand-in SDK in a real window, for looking at
// them under Xvfb: a signed-in page, the transaction listener in the mode given on the
// command line, and the security server's control tool pushing transactions from
// outside. Reads commands on standard input, one a line:
//   click <accessible name>   clicks the visible button of that name
//   open | close              the signed-in page appears or goes
//   state                     prints the holder's count and flags
// Usage: jov_screens_demo <jovType> <local storage folder name>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>

#include <iostream>

#include "app/generated/l10n.h"
#include "app/route/navigator.h"
#include "bloc/clock.h"
#include "jov/sdk/sdk_handler_jov_sdk.h"
#include "jov/ui/transaction_listener.h"
#include "jov/utils/transaction_json_parser.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// JOV_DEMO_PICTURES must be a string literal, as it is joined with the slash at compile time. A
// picture that cannot be opened gives empty bytes and no message.
QByteArray picture(const char* relative)
{
    QFile file(QStringLiteral(JOV_DEMO_PICTURES "/") + QLatin1String(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the texts and pictures for every result and panel. The structures are filled by position
// and mostly with strings, so two swapped entries still compile and just show the wrong text.
// toDashboard is handed to each result page as its closing action.
jov::TransactionListener::Contents contents(const std::function<void()>& toDashboard)
{
    // The texts come from the loaded locale, so S::load must have run before this is called.
    const app::S& s = app::S::current();
    jov::TransactionListener::Contents c;
    c.screen = {q(s.transactionScreen_confirmPaymentLabel()), q(s.provideTransactionPin_accept()),
                q(s.provideTransactionPin_decline()),          q(s.transactionScreen_secondsRemainingLabel()),
                picture("main_screen/clock_icon.svg"),          q(s.nonce_screen_close_button()),
                q(s.transactionScreen_waitingForBankLabel())};
    // Success and failure have no title of their own, while the time-out, lost connection and
    // unknown results do.
    c.success = {std::nullopt, q(s.transactionScreen_paymentSuccess()), picture("commons/success_icon.svg"),
                 q(s.confirmStatusView_doneButtonText()), toDashboard};
    c.failure = {std::nullopt, q(s.transactionScreen_paymentAborted()), picture("commons/decline_icon.svg"),
                 q(s.confirmStatusView_doneButtonText()), toDashboard};
    c.timeout = {q(s.sessionTimeoutBottomSheet_title()), q(s.sessionTimeoutBottomSheet_timeoutMessage()),
                 picture("transaction_screen/timeout_icon.svg"), q(s.sessionTimeoutBottomSheet_buttonText()),
                 toDashboard};
    c.connectionLost = {q(s.transaction_screen_jov_connection_lost_title()),
                        q(s.transaction_screen_jov_connection_lost_content()),
                        picture("transaction_screen/timeout_icon.svg"), q(s.confirmStatusView_doneButtonText()),
                        toDashboard};
    c.unknown = {q(s.transactionScreen_outcomeUnknownTitle()), q(s.transactionScreen_outcomeUnknownMessage()),
                 picture("transaction_screen/timeout_icon.svg"), q(s.confirmStatusView_doneButtonText()), toDashboard};
    // Sixteen texts by position. Decline comes before accept here, the other way round from
    // c.screen above.
    c.tokenPanel = {q(s.transaction_screen_jov_success_title()),
                    q(s.transaction_screen_jov_declined_title()),
                    q(s.transaction_screen_jov_timeout_title()),
                    q(s.transaction_screen_jov_connection_lost_title()),
                    q(s.transaction_screen_jov_decline()),
                    q(s.transaction_screen_jov_accept()),
                    q(s.transaction_screen_jov_accept_content()),
                    q(s.transaction_screen_jov_declined_content()),
                    q(s.transaction_screen_jov_timeout_content()),
                    q(s.transaction_screen_jov_connection_lost_content()),
                    q(s.transaction_screen_jov_popup_ok()),
                    q(s.transaction_screen_timer_seconds()),
                    q(s.transaction_screen_timer_expiring_in()),
                    q(s.transactionScreen_outcomeUnknownTitle()),
                    q(s.transactionScreen_outcomeUnknownMessage()),
                    q(s.transactionScreen_waitingForBankLabel())};
    return c;
}

// Clicks the first button whose accessible name equals the given one exactly, case included.
// Hidden and disabled buttons are passed over, so a covered page's button of the same name does
// not count if that page is hidden.
bool clickButton(QWidget* root, const QString& name)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name && button->isVisible() && button->isEnabled()) {
            button->click();
            // Leaves at once: the click may close a page and delete buttons that are still in the
            // list.
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bottomsheet");
    const std::string storage = argc > 2 ? argv[2] : "JovScreensDemo";
    // Has to come before contents(), which reads the current texts.
    app::S::load(app::Locale{"en", std::nullopt, std::nullopt});

    QMainWindow window;
    // Created without a parent; setCentralWidget hands it to the window, which deletes it.
    auto* navigator = new app::Navigator;
    navigator->setAnimationsEnabled(false);
    window.setCentralWidget(navigator);
    window.resize(1920, 1080);
    // The bottom page of the stack. Its name is one of those toDashboard looks for, so closing a
    // result has a page to return to.
    navigator->push(app::Route{QStringLiteral("DashboardRoute"), QStringLiteral("/dashboard"), app::EntryKind::page,
                               app::Transition::none, [] {
                                   auto* page = new QWidget;
                                   auto* layout = new QVBoxLayout(page);
                                   auto* label = new QLabel(QStringLiteral("Dashboard (signed in)"), page);
                                   label->setAlignment(Qt::AlignCenter);
                                   layout->addWidget(label);
                                   return page;
                               }});
    window.show();

    // Filled in by start() from top to bottom, since each object is built from the ones before it.
    // Going out of scope in reverse order takes the users down before what they use.
    std::unique_ptr<sdk_handler::CorvaneApi> api;
    std::unique_ptr<sdk_handler::CorvaneRepo> repo;
    std::unique_ptr<jov::SdkHandlerJovSdk> sdk;
    std::unique_ptr<jov::TransactionListener> listener;
    bloc::SystemClock clock;

    const auto toDashboard = [navigator] {
        navigator->popUntilNamed({QStringLiteral("DashboardRoute"), QStringLiteral("HomeRoute"),
                                  QStringLiteral("WebviewFlowRoute")});
    };
    // The coroutine reaches main's variables through this closure, so start must stay alive until
    // it has finished; a temporary lambda would leave it with dangling captures.
    auto start = [&]() -> QCoro::Task<void> {
        api = co_await sdk_handler::CorvaneApi::create(storage, storage + "Logs");
        repo = std::make_unique<sdk_handler::CorvaneRepo>(*api);
        sdk = std::make_unique<jov::SdkHandlerJovSdk>(*api, *repo);
        jov::TransactionListener::Shell shell;
        shell.navigateToDashboard = toDashboard;
        // The mode given on the command line decides between sheet and dialog. The builder returns
        // the one panel it was given and makes no new one, so the route can be built only once.
        shell.showPanel = [navigator, mode](QWidget* panel) {
            const bool sheet = jov::isBottomSheetMode(mode);
            navigator->push(app::Route{QStringLiteral("TransactionPanel"), {},
                                       sheet ? app::EntryKind::bottomSheet : app::EntryKind::dialog,
                                       app::Transition::none, [panel] { return panel; }, false, 0.6});
        };
        shell.popTop = [navigator] { navigator->pop(); };
        shell.bringToFront = [&window] {
            window.raise();
            window.activateWindow();
        };
        listener = std::make_unique<jov::TransactionListener>(*sdk, jov::TransactionJsonParser::instance(), clock,
                                                              mode, contents(toDashboard), shell);
        // Announces the signed-in page right away; without it transaction banners would wait for
        // an "open" command.
        listener->holder().add(jov::SetOpenForTransactionEvent{true});
        // Printed once the listener exists. endl flushes, so a script reading through a pipe sees
        // the line at once and knows that open, close and state now work.
        std::cout << "ready" << std::endl;
    };
    // Creating the API may suspend, and the rest then runs inside the event loop. Until that is
    // done listener is null, which is why the commands below test it.
    auto task = start();

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            // At the end of input the descriptor stays readable, so the notifier would keep firing
            // while the application quits.
            input.setEnabled(false);
            application.quit();
            return;
        }
        const QString command = QString::fromStdString(line).trimmed();
        if (command.startsWith(QStringLiteral("click "))) {
            // "click " has six characters, so "click Accept" looks for "Accept". This command
            // needs no listener, just the window.
            const bool clicked = clickButton(&window, command.mid(6));
            std::cout << (clicked ? "clicked" : "no such button") << std::endl;
        } else if (listener && command == QStringLiteral("open")) {
            listener->holder().add(jov::SetOpenForTransactionEvent{true});
        } else if (listener && command == QStringLiteral("close")) {
            listener->holder().add(jov::SetOpenForTransactionEvent{false});
        } else if (listener && command == QStringLiteral("state")) {
            // Flags print as 0 or 1, for example "pending 1 open 0 active 1".
            std::cout << "pending " << listener->holder().pendingCount() << " open " << listener->holder().isOpen()
                      << " active " << listener->holder().isActive() << std::endl;
        }
    });
    const int code = application.exec();
    // clock is declared after listener and so would be destroyed before it. Resetting here ends
    // the listener while its clock, SDK and window still exist.
    listener.reset();
    return code;
}
