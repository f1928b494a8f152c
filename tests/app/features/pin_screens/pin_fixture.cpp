/*
 * Gives the PIN screen tests their recorders and a page stack. ShellRecorder listens to the popup
 * and loading blocs and keeps what they showed, while ConnectivityRecorder feeds server events to
 * a real connectivity handler whose popups go into that same shell. PageStack runs a page in a
 * navigator window to find out which widget has the keyboard.
 */
#include "pin_fixture.h"

#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

#include <QApplication>
#include <algorithm>
#include <QPushButton>
#include <QTest>

namespace pin_test {

ShellRecorder::ShellRecorder()
{
    app::loadTexts(app::Locale{"en", std::nullopt, std::nullopt});
    QObject::connect(&popups, &bloc::BlocBase::stateChanged, [this] {
        // Other popup states are skipped, so shown lists the single-button popups in the order
        // they appeared.
        if (const auto* single = std::get_if<app::ShowSingleButtonPopup>(&popups.state().kind))
            shown.push_back(Popup{single->title, single->description, single->action});
    });
    QObject::connect(&loading, &bloc::BlocBase::stateChanged, [this] {
        if (app::isShowing(loading.state()))
            ++overlaysShown;
        else
            ++overlaysHidden;
    });
}

void ShellRecorder::press()
{
    // A failed ASSERT returns from press() alone; the calling test goes on.
    ASSERT_FALSE(shown.empty());
    if (shown.back().action)
        shown.back().action();
}

ConnectivityRecorder::ConnectivityRecorder(ShellRecorder& shell) : m_shell(shell)
{
    network_connectivity_handler::NetworkConnectivityHandler::Hooks hooks;
    hooks.isUserLoggedIn = [] { return true; };
    hooks.isDashboardOpen = [] { return false; };
    // The handler's callback becomes the button's action, so ShellRecorder::press() also tells the
    // handler that its popup was closed.
    hooks.showPopup = [&shell](std::function<void()> closed) {
        const app::QS texts = app::QS::current();
        shell.popups.add(app::ShowSingleButtonPopupEvent{texts.activationMessages_labelError(),
                                                         texts.no_internet_message(), {}, std::move(closed)});
    };
    hooks.showDisconnectedView = [](bool) {};
    handler = std::make_unique<network_connectivity_handler::NetworkConnectivityHandler>(bloc, std::move(hooks));
}

void ConnectivityRecorder::connection(int state)
{
    sdk_wrapper::fb_generated::ServerConnectionEventT event;
    event.connectionStatus = static_cast<sdk_wrapper::fb_generated::ConnectionState>(state);
    bloc.listener().onEventReceived(event);
    QCoreApplication::processEvents(); // the listener's streams deliver on the event loop
}

// Told apart by text, as the shell's list also holds popups from elsewhere.
int ConnectivityRecorder::popupsShown() const
{
    const QString message = app::QS::current().no_internet_message();
    return static_cast<int>(std::count_if(m_shell.shown.begin(), m_shell.shown.end(),
                                          [&message](const ShellRecorder::Popup& p) { return p.description == message; }));
}

PageStack::PageStack(std::function<QWidget*()> build)
{
    // Without animations a push or pop needs no waiting beyond the event processing that follows
    // it.
    navigator.setAnimationsEnabled(false);
    navigator.resize(432, 750);
    navigator.show();
    navigator.activateWindow();
    // Keyboard focus belongs to the active window; without one, focusWidget() would give null.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
    app::Route page;
    page.name = QStringLiteral("Page");
    page.build = std::move(build);
    navigator.push(page);
    QCoreApplication::processEvents();
}

// Returns the widget that has the focus once the first page is on top again, or null if none has.
QWidget* PageStack::coverAndUncover(const std::function<void()>& whileCovered)
{
    app::Route above;
    above.name = QStringLiteral("Above");
    above.build = [] { return new QPushButton(QStringLiteral("above")); };
    navigator.push(above);
    QCoreApplication::processEvents();
    if (whileCovered)
        whileCovered();
    navigator.pop();
    QCoreApplication::processEvents();
    return QApplication::focusWidget();
}

} // namespace pin_test
