#include "network_connectivity_handler/network_connectivity_bloc.h"
#include "network_connectivity_handler/network_connectivity_handler.h"
#include "network_connectivity_handler/network_disconnected_view.h"

#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

#include "support/widget_test.h"

#include <gtest/gtest.h>

#include "pym_ui/pym_buttons.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace network_connectivity_handler {
namespace {

namespace fb = sdk_wrapper::fb_generated;

class ConnectivityTest : public ::testing::Test
{
protected:
    ConnectivityTest()
    {
        m_handler = std::make_unique<NetworkConnectivityHandler>(
            m_bloc, NetworkConnectivityHandler::Hooks{
                        [this] { return m_loggingIn; },
                        [this] { return m_dashboard; },
                        [this](std::function<void()> closed) {
                            ++m_popups;
                            m_closePopup = std::move(closed);
                        },
                        [this](bool visible) { m_viewVisible = visible; },
                    });
    }

    void connection(int state)
    {
        fb::ServerConnectionEventT event;
        event.connectionStatus = static_cast<fb::ConnectionState>(state);
        m_bloc.listener().onEventReceived(event);
        QCoreApplication::processEvents(); // the listener's streams deliver on the event loop
    }

    void loginPrompt()
    {
        m_bloc.listener().onEventReceived(fb::StartLoginEventT{});
        QCoreApplication::processEvents();
    }

    NetworkConnectivityBloc m_bloc{nullptr};
    std::unique_ptr<NetworkConnectivityHandler> m_handler;
    bool m_loggingIn = false;
    bool m_dashboard = false;
    int m_popups = 0;
    std::function<void()> m_closePopup;
    bool m_viewVisible = false;
};

TEST_F(ConnectivityTest, ConnectionStatesByValue)
{
    for (const int online : {0, 1, 3, 4}) {
        connection(online);
        EXPECT_FALSE(m_bloc.isDisconnected()) << online;
    }
    for (const int offline : {-1, 2, 5, 6, 7}) {
        connection(offline);
        EXPECT_TRUE(m_bloc.isDisconnected()) << offline;
    }
}

TEST_F(ConnectivityTest, LostConnectionDuringLoginGivesOnePopupUntilItCloses)
{
    m_loggingIn = true;
    connection(2);
    connection(2); // a second event while the popup is open: still one popup, one restart
    EXPECT_EQ(m_popups, 1);
    EXPECT_FALSE(m_viewVisible);
    m_closePopup();
    connection(2);
    EXPECT_EQ(m_popups, 2);
}

// A login or activation answered "not reachable" tells the handler, which may or may not
// hear the SDK's own disconnection event as well: one popup for the outage either way.
TEST_F(ConnectivityTest, UnreachableAnswerShowsThePopupOncePerOutage)
{
    m_loggingIn = true;
    m_handler->reportNotReachable(); // no event at all
    EXPECT_EQ(m_popups, 1);
    m_handler->reportNotReachable(); // a second answer while the popup is open
    EXPECT_EQ(m_popups, 1);
    m_closePopup();
    connection(2); // the SDK's event for the outage already shown, after the popup closed
    EXPECT_EQ(m_popups, 1);
    connection(2); // a further event is a further report of the SDK, as without the answer
    EXPECT_EQ(m_popups, 2);
    m_closePopup();

    connection(0); // back online: the next outage is a new one
    connection(2);
    EXPECT_EQ(m_popups, 3);
    m_closePopup();
    m_handler->reportNotReachable(); // its answer comes after its event and the closed popup
    EXPECT_EQ(m_popups, 3);

    loginPrompt(); // the SDK restarted: a new dialogue, a new outage
    m_handler->reportNotReachable();
    EXPECT_EQ(m_popups, 4);
    m_closePopup();
    connection(3); // the outage ends before its event came: nothing left to swallow
    connection(2);
    EXPECT_EQ(m_popups, 5);
    EXPECT_FALSE(m_viewVisible);
}

TEST_F(ConnectivityTest, DashboardShowsTheViewUntilConnectedOrAskedToLogIn)
{
    m_dashboard = true;
    connection(5);
    EXPECT_TRUE(m_viewVisible);
    connection(3);
    EXPECT_FALSE(m_viewVisible);
    connection(6);
    EXPECT_TRUE(m_viewVisible);
    loginPrompt();
    EXPECT_FALSE(m_viewVisible);
    EXPECT_EQ(m_popups, 0);
}

// The view stands in for the dashboard: when the dashboard leaves the stack (a sign-out by
// the time-out or by the view's own way on), the view goes with it, whatever the connection;
// a dashboard opened again while the connection is still lost gets it back.
TEST_F(ConnectivityTest, TheViewGoesWithTheDashboard)
{
    m_dashboard = true;
    connection(2);
    ASSERT_TRUE(m_viewVisible);
    m_dashboard = false; // the login page replaced the dashboard
    m_handler->pagesChanged();
    EXPECT_FALSE(m_viewVisible);
    m_dashboard = true;
    m_handler->pagesChanged();
    EXPECT_TRUE(m_viewVisible);
    connection(0);
    m_handler->pagesChanged();
    EXPECT_FALSE(m_viewVisible);
}

TEST_F(ConnectivityTest, NothingVisibleOnOtherPages)
{
    connection(2);
    EXPECT_EQ(m_popups, 0);
    EXPECT_FALSE(m_viewVisible);
}

TEST(NetworkDisconnectedViewTest, ShowsTheMessageAsPlainText)
{
    NetworkDisconnectedView view("<b>No connection</b>", Qt::darkBlue);
    const auto labels = view.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels[1]->text(), "<b>No connection</b>");
}

// The host's way on: one button under the message, which runs its action once per press.
TEST(NetworkDisconnectedViewTest, TheWayOnIsOneButtonUnderTheMessage)
{
    NetworkDisconnectedView view("No connection", Qt::darkBlue);
    int pressed = 0;
    view.setAction("Logout", [&] { ++pressed; });
    const auto buttons = view.findChildren<pym_ui::PymPrimaryButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Logout");
    view.resize(400, 700);
    view.show();
    EXPECT_GT(buttons[0]->geometry().top(), view.findChildren<QLabel*>()[1]->geometry().bottom());
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(view.focusProxy(), buttons[0]) << "the view's keyboard goes to its way on";
}

} // namespace
} // namespace network_connectivity_handler
