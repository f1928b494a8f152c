// The PIN pages inside the real root and shell on the stand-in SDK: an activation and a login
// that the server answers with an update status hand over to the update dialog, and the
// dashboard runs the time-out and opens the transaction holder while it is shown.

#include "app/features/activation/activation_page.h"
#include "app/features/login/login_page.h"
#include "app/features/set_new_pin/activation_success_page.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/generated/qt/qs.h"
#include "app/init/app_init_bloc.h"
#include "app/locator/service_locator.h"
#include "app/main/app_root.h"
#include "app/main/app_shell.h"
#include "app/main/router_login_prompt.h"
#include "app/route/route_args.h"
#include "app/startup/locator_setup.h"
#include "bloc/manual_clock.h"
#include "jov/bloc/jov_bloc.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_secure_text_field.h"
#include "support/start_up_run.h"
#include "support/asset_archive_fixture.h"
#include "support/widget_test.h"
#include "time_out/time_out_bloc.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace app;

namespace {

class PinPagesStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        qputenv("XDG_DATA_HOME", m_scratch.filePath("data").toUtf8());
        qputenv("TMPDIR", m_scratch.filePath("tmp").toUtf8());
        m_navigator = new Navigator;
        StartUpOptions options;
        options.assetRoot = test_support::demoAssetRoot("zelmor", BUILT_ARCHIVE_CONFIG, BUILT_ARCHIVE,
                                                        m_scratch.path().toStdString());
        Navigator* navigator = m_navigator;
        options.registerRouter = [navigator](ServiceLocator& l) {
            auto router = std::make_shared<AppRouter>(*navigator);
            l.registerSingleton<AppRouter>(router);
            l.registerSingleton<LoginPromptNavigator>(std::make_shared<RouterLoginPrompt>(*router));
        };
        m_locator.registerSingleton<bloc::Clock>(m_clock); // the pages' and the shell's timers
        // fails at once with the loader's message when the SDK library is missing
        const std::string startFailure = test_support::startUpFailure(setUpLocator(m_locator, options));
        ASSERT_EQ(startFailure, "");
        m_root = std::make_unique<AppRoot>(m_locator, QString::fromStdString(options.assetRoot.string()));
        m_shell = &m_root->shell();
        m_root->resize(432, 800);
        m_root->show();
    }

    AppRouter& router() { return m_root->router(); }
    QStringList pages() { return router().navigator().routeNames(); }
    bool waitForTop(const QString& name)
    {
        return QTest::qWaitFor([&] { return !pages().isEmpty() && pages().last() == name; }, test_support::kWaitLimit);
    }
    template <typename Page>
    Page* top()
    {
        return qobject_cast<Page*>(router().navigator().currentPage());
    }

    void ctl(QStringList arguments)
    {
        QString socket;
        for (QDirIterator it(m_scratch.path(), {QStringLiteral("control.sock")}, QDir::System | QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            socket = it.next();
        ASSERT_FALSE(socket.isEmpty());
        arguments.prepend(socket);
        arguments.prepend(QStringLiteral("--socket"));
        ASSERT_EQ(QProcess::execute(QStringLiteral(QV_STAND_IN_CTL), arguments), 0);
    }
    void offerUpdate(const char* offer)
    {
        ctl({QStringLiteral("set-update"), QStringLiteral("update-url=https://127.0.0.1:1/Setup.exe"),
             QStringLiteral("digest=") + QString(64, QLatin1Char('a')), QStringLiteral("expires-in=600"),
             QStringLiteral("offer=") + QLatin1String(offer)});
    }

    // The update popup that is up, or null.
    const ShowTripleButtonPopup* updatePopup()
    {
        return std::get_if<ShowTripleButtonPopup>(&m_root->popups().state().kind);
    }
    bool waitForUpdatePopup(const QString& title)
    {
        return QTest::qWaitFor([&] { return updatePopup() && updatePopup()->title == title; }, test_support::kWaitLimit);
    }

    QTemporaryDir m_scratch;
    ServiceLocator m_locator;
    Navigator* m_navigator = nullptr;
    std::shared_ptr<bloc::ManualClock> m_clock = std::make_shared<bloc::ManualClock>();
    std::unique_ptr<AppRoot> m_root;
    AppShell* m_shell = nullptr;
};

TEST_F(PinPagesStandInTest, UpdateStatusesGoToTheUpdateDialogAndTheDashboardRunsItsHolders)
{
    const QS texts = QS::current();
    m_root->appInit().add(InitAppSdk{});
    ASSERT_TRUE(waitForTop(routes::name(routes::kWelcome))) << pages().join(',').toStdString();

    // an activation answered "update available": the update dialog, not the success panel
    offerUpdate("available");
    router().replaceAll(routes::kActivation);
    auto* activation = top<activation::ActivationPage>();
    ASSERT_NE(activation, nullptr);
    QTest::keyClicks(activation->usernameInput(), QStringLiteral("10001"));
    QTest::keyClicks(activation->codeInput()->lineEdit(), QStringLiteral("123456"));
    activation->continueButton()->click();
    auto* newPin = top<set_new_pin::SetNewPinPage>();
    ASSERT_NE(newPin, nullptr);
    QTest::keyClicks(newPin->newPinField()->field(), QStringLiteral("Start2go!"));
    QTest::keyClicks(newPin->confirmField()->field(), QStringLiteral("Start2go!"));
    newPin->activateButton()->click();
    ASSERT_TRUE(waitForUpdatePopup(texts.update_available_title()));
    EXPECT_FALSE(std::holds_alternative<ShowLoadingIndicator>(m_root->loading().state())) << "the dialog ended it";

    // "later": the success panel first, which starts the time-out; its button opens the dashboard
    m_shell->timeOut().add(time_out::StopTimerIfActive{});
    updatePopup()->negativeAction();
    ASSERT_TRUE(waitForTop(QStringLiteral("ActivationSuccess"))) << pages().join(',').toStdString();
    EXPECT_TRUE(m_shell->timeOut().isActive());
    auto* success = m_root->findChild<set_new_pin::ActivationSuccessPage*>();
    ASSERT_NE(success, nullptr);
    success->button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages() == QStringList{routes::name(routes::kDashboard)}; }, test_support::kWaitLimit))
        << pages().join(',').toStdString();

    // while the dashboard is shown the time-out runs and, 500 ms after its start, transactions may come
    auto transactions = m_locator.get<jov::JovBloc>();
    EXPECT_TRUE(m_shell->timeOut().isActive());
    EXPECT_FALSE(transactions->isOpen());
    m_clock->advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(transactions->isOpen());

    // a login answered "update necessary": closing the dialog leaves the login page with the
    // update warning and restarts the SDK
    offerUpdate("necessary");
    router().replaceAll(routes::kLogin,
                        LoginRouteArgs{{std::make_shared<const UserDetails>(UserDetails{"10001", "demobank", ""})}});
    // the dashboard goes from the event loop: then it closes the holder and stops the time-out
    EXPECT_TRUE(QTest::qWaitFor([&] { return !transactions->isOpen(); }, test_support::kWaitLimit));
    EXPECT_FALSE(m_shell->timeOut().isActive());
    auto* login = top<login::LoginPage>();
    ASSERT_NE(login, nullptr);
    QTest::keyClicks(login->pinField()->field(), QStringLiteral("Start2go!"));
    login->loginButton()->click();
    ASSERT_TRUE(waitForUpdatePopup(texts.update_necessary_title()));
    updatePopup()->negativeAction();
    EXPECT_TRUE(login->bloc().state().updateNecessary);
    EXPECT_TRUE(login->updateWarning()->isVisibleTo(login));
}

} // namespace
