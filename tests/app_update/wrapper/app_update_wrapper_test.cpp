#include "app_update/wrapper/app_update_wrapper.h"

#include "bloc/manual_clock.h"
#include "identity_server_stub/identity_server_stub.h"
#include "support/keyboard_walk.h"
#include "support/patience.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace app_update {
namespace {

// The identity-server stub's settings document, fetched for real over loopback.
class AppUpdateWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server.start(), 0);
        clock.setWallClock(QDateTime::fromSecsSinceEpoch(1797249600, Qt::UTC)); // 2026-12-14
    }

    std::unique_ptr<AppUpdateWrapper> wrap(std::int64_t build)
    {
        auto service = std::make_shared<NetworkAppUpdateService>(network, QString::fromStdString(server.baseUrl()));
        auto wrapper = std::make_unique<AppUpdateWrapper>(
            UpdateMsgModel{"Update available", "Update required", "Please install the new version."}, build,
            new QLabel("wrapped"), service, clock, [this](int code) { exits.push_back(code); });
        wrapper->show();
        // the fetch runs on the event loop; wait for the check to settle
        (void)QTest::qWaitFor([&] { return wrapper->cubit().state().state != NoticeState::initial; }, test_support::kWaitLimit);
        return wrapper;
    }

    static QString noticeText(QDialog* notice)
    {
        QString text;
        for (auto* label : notice->findChildren<QLabel*>())
            text += label->text() + "|";
        return text;
    }

    identity_server_stub::IdentityServerStub server;
    QNetworkAccessManager network;
    bloc::ManualClock clock;
    std::vector<int> exits;
};

TEST_F(AppUpdateWrapperTest, NoDocumentOrNoNewerBuildShowsTheScreen)
{
    server.setUpdateScenario("none"); // 404
    auto wrapper = wrap(120);
    EXPECT_EQ(wrapper->cubit().state().state, NoticeState::notRequired);
    EXPECT_TRUE(wrapper->showsChild());
    EXPECT_FALSE(wrapper->notice());

    server.setUpdateScenario("latest");
    auto latest = wrap(120);
    EXPECT_EQ(latest->cubit().state().state, NoticeState::notRequired);

    // no settings address known: no service, no notice (and no crash)
    AppUpdateWrapper unaddressed(UpdateMsgModel{}, 1, new QLabel("wrapped"), nullptr, clock, [](int) {});
    EXPECT_EQ(unaddressed.cubit().state().state, NoticeState::notRequired);
    EXPECT_TRUE(unaddressed.showsChild());
}

TEST_F(AppUpdateWrapperTest, TheAvailableNoticeNamesTheDateAndOkShowsTheScreen)
{
    server.setUpdateScenario("available");
    auto wrapper = wrap(120);
    ASSERT_EQ(wrapper->cubit().state().status, AppUpdateStatus::versionAvailable);
    EXPECT_FALSE(wrapper->showsChild());
    ASSERT_TRUE(wrapper->notice());
    EXPECT_EQ(noticeText(wrapper->notice()),
              "Update available|New version is available, Please download before 2099-12-31T00:00:00Z|");
    wrapper->notice()->findChild<QPushButton*>()->click();
    EXPECT_TRUE(wrapper->showsChild());
    EXPECT_EQ(wrapper->cubit().state().state, NoticeState::notRequired);
    EXPECT_TRUE(exits.empty());
}

// The notice's OK shows that it has the keyboard as every button does, with the kit's ring,
// not with a faint frame of its style.
TEST_F(AppUpdateWrapperTest, TheNoticesOkShowsTheKeyboardWithTheKitsRing)
{
    for (const char* scenario : {"available", "expired"}) {
        SCOPED_TRACE(scenario);
        server.setUpdateScenario(scenario);
        auto wrapper = wrap(120);
        QDialog* notice = wrapper->notice();
        ASSERT_TRUE(notice);
        QApplication::setActiveWindow(notice);
        auto* ok = notice->findChild<QPushButton*>();
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->focusPolicy() & Qt::TabFocus);
        EXPECT_TRUE(test_support::showsKitRing(*notice, *ok));
    }
}

// When the notice opens, the keyboard is on its OK (which shows it with its ring, above), and
// the keys keep the notice's rules through it, the rule of every message of the application:
// Return and the keypad's Enter answer it, a held one does nothing.
TEST_F(AppUpdateWrapperTest, TheNoticeOpensWithTheKeyboardOnItsOk)
{
    for (const auto& k : test_support::kEnterKeys) {
        SCOPED_TRACE(k.name);
        exits.clear();
        server.setUpdateScenario("expired");
        auto wrapper = wrap(120);
        QDialog* notice = wrapper->notice();
        ASSERT_TRUE(notice);
        ASSERT_TRUE(QTest::qWaitForWindowActive(notice)); // a window of its own, over the application's
        EXPECT_EQ(QApplication::focusWidget(), notice->findChild<QPushButton*>());
        QKeyEvent held(QEvent::KeyPress, k.key, k.modifiers, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &held);
        EXPECT_TRUE(exits.empty()) << "a held key answered the notice";
        QTest::keyClick(notice->windowHandle(), k.key, k.modifiers); // through the window, as keys come
        EXPECT_EQ(exits, std::vector<int>{0});
    }
}

// The available notice, answered, gives the keyboard back to the application's window below it:
// without a window manager (a bare X server) it would be in no window at all.
TEST_F(AppUpdateWrapperTest, TheAnsweredNoticeGivesTheKeyboardBackToTheApplicationsWindow)
{
    server.setUpdateScenario("available");
    auto wrapper = wrap(120);
    QDialog* notice = wrapper->notice();
    ASSERT_TRUE(notice);
    ASSERT_TRUE(QTest::qWaitForWindowActive(notice));
    QTest::keyClick(notice->windowHandle(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(wrapper->showsChild());
    EXPECT_EQ(QApplication::activeWindow(), wrapper.get());
}

TEST_F(AppUpdateWrapperTest, TheExpiredNoticeEndsTheApplicationOnOkEscapeOrEnter)
{
    server.setUpdateScenario("expired");
    auto wrapper = wrap(120);
    ASSERT_EQ(wrapper->cubit().state().status, AppUpdateStatus::versionExpired);
    EXPECT_EQ(noticeText(wrapper->notice()), "Update required|Please install the new version.|");
    QTest::keyClick(wrapper->notice(), Qt::Key_Escape);
    EXPECT_EQ(exits, std::vector<int>{0});
    wrapper->notice()->findChild<QPushButton*>()->click();
    EXPECT_EQ(exits, (std::vector<int>{0, 0}));
    QTest::keyClick(wrapper->notice(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(exits, (std::vector<int>{0, 0, 0}));
    QTest::keyClick(wrapper->notice(), Qt::Key_Return);
    EXPECT_EQ(exits, (std::vector<int>{0, 0, 0, 0}));
}

} // namespace
} // namespace app_update

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
