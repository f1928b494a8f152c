/*
 * Runs UpdateBloc from the offer to the installer start and checks what it leaves behind in
 * recorders: popup and loading states, callback counters and started programs. A test sets the
 * update information with announce, sends the event with offer, then presses a button by calling
 * the action stored in the last popup. announce has to come before offer, because the information
 * is read when the bloc asks for it. Downloads run in real time over the loopback connection,
 * while the delay before the application ends runs on m_clock and passes only when a test advances
 * it.
 */
#include "app/features/update/update_bloc.h"

#include "app/generated/qt/qt_locale.h"
#include "app/generated/qt/qs.h"
#include "app/init/sdk_init_service.h"
#include "app/utils/error_message_provider.h"
#include "app_update/installer/file_digest.h"
#include "bloc/manual_clock.h"
#include "sdk_handler/domain/sdk_event_exception.h"
#include "time_out/time_out_bloc.h"

#include "support/core_application.h"
#include "support/update_fixtures.h"
#include "support/patience.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <thread>

namespace app {
namespace {

namespace fb = sdk_wrapper::fb_generated;

using test_support::digestOf;
using test_support::RecordingStarter;
constexpr auto zipOf = test_support::zipArchiveOf;

// Both starts finish at once with no response. Restarts are counted because closing a necessary
// update and failing to carry one out are both expected to restart the SDK.
class CountingSdk final : public SdkStarter
{
public:
    QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>> initSdk(std::function<void()>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>> restartSdk(std::function<void()>) override
    {
        ++restarts;
        co_return std::nullopt;
    }
    int restarts = 0;
};

// The update holder against a loopback HTTPS server with the test certificate; the SDK's
// update information, the installer start and the application's end are fakes.
class UpdateBlocTest : public ::testing::Test
{
protected:
    // Static, so the server's handler can use it without a capture, and the tests compute the
    // expected digest from the same 300003 bytes.
    static inline const std::string kInstaller = std::string(300000, 'i') + "end";

    void SetUp() override
    {
        // The application object must exist before the network manager is made and before events
        // are processed.
        test_support::coreApplication();
        loadTexts(Locale{"en", std::nullopt, std::nullopt});
        // The second entry's name climbs out of the folder it would be unpacked to; the failure
        // test relies on it. The archive is complete before the server thread starts and is not
        // changed afterwards, so the handler reads it without a lock.
        m_zip = zipOf({{"Setup Tool.exe", "program"}, {"../escaped.exe", "outside"}});
        m_server = std::make_unique<httplib::SSLServer>(TEST_CERTIFICATE, TEST_KEY);
        m_server->Get("/dl/Setup.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kInstaller, "application/octet-stream");
        });
        // The route is a regular expression, hence the escaped dot. It is matched against the
        // decoded path, so a request for "/dl/Setup%20Tool.zip" reaches this handler.
        m_server->Get("/dl/Setup Tool\\.zip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_zip, "application/zip");
        });
        m_server->Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        // One request per connection: an idle connection kept open would occupy a server thread
        // and could hold up the stop in TearDown.
        m_server->set_keep_alive_max_count(1);
        // The system picks a free port, so runs side by side do not collide. Binding before the
        // thread starts means the port is known when the addresses are built.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() before the listening loop has begun would leave the loop running for ever
        while (!m_server->is_running())
            std::this_thread::yield();

        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // The test certificate is added to a copy of the default configuration that goes to the
        // downloader alone. Without it the TLS handshake would fail, as no known authority vouches
        // for this server.
        ssl.addCaCertificates(QSslCertificate::fromPath(TEST_CERTIFICATE));
        // If this fails, GoogleTest skips the test body but still calls TearDown, which finds a
        // running server to stop and a thread to join.
        ASSERT_TRUE(m_temporary.isValid());
        m_network = std::make_unique<QNetworkAccessManager>();
        m_downloader = std::make_unique<app_update::UpdateDownloader>(*m_network, m_temporary.path().toStdString(),
                                                                      m_clock, ssl);

        // Designated initializers must follow the order in which the struct declares its members.
        // The callbacks capture this fixture, so the bloc must not outlive it.
        UpdateServices services{
            .updateInformation = [this]() -> QCoro::Task<sdk_handler::EventRef<fb::UpdateInformationEventT>> {
                // Reads m_information at the moment of the request, so a test can announce
                // something else between two offers without building a new bloc.
                co_return sdk_handler::EventRef<fb::UpdateInformationEventT>(m_information);
            },
            .sdk = m_sdk,
            .popups = m_popups,
            .loading = m_loading,
            .timeOut = m_timeOut,
            .downloader = *m_downloader,
            .starter = m_starter,
            .clock = m_clock,
            .restartAppSdk = [this] { ++m_appRestarts; },
            .closePopup = [this] { ++m_popupsClosed; },
            .navigateToDashboard = [this](const sdk_handler::UserIdModel& user,
                                          bool fromActivation) { m_dashboards.emplace_back(user, fromActivation); },
            .openInformation = [this](const QString& address) { m_opened.push_back(address); },
            .exitApplication = [this](int code) { m_exitCodes.push_back(code); },
            .archiveMarker = "setup tool",
        };
        m_bloc = std::make_unique<UpdateBloc>(std::move(services), nullptr);
        // The listeners hang on the popup and loading blocs, not on m_bloc, so they go on
        // recording when a test replaces the update bloc.
        bloc::listen(m_popups, &m_context, [this](const PopupState& state) { m_popupStates.push_back(state); });
        bloc::listen(m_loading, &m_context,
                     [this](const LoadingIndicatorState& state) { m_loadingStates.push_back(state); });
    }

    void TearDown() override
    {
        // The bloc goes first, while everything its services refer to still exists. stop() then
        // ends the listening loop; without it join() would wait for ever, and destroying a thread
        // that was not joined ends the process.
        m_bloc.reset();
        m_server->stop();
        m_thread.join();
    }

    QString address(const std::string& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(QString::fromStdString(path));
    }

    void announce(const std::string& url, std::vector<std::uint8_t> digest, std::string infoUrl = {})
    {
        // Makes a new object for each announcement instead of changing the last one, so an offer
        // that still holds the earlier information keeps its values.
        auto information = std::make_shared<fb::UpdateInformationEventT>();
        information->updateUrl = url;
        information->digest = std::move(digest);
        // An empty argument leaves the field unset, which stands for an update without an
        // information page.
        if (!infoUrl.empty())
            information->infoUrl = infoUrl;
        information->expiresInSeconds = 86400;
        m_information = information;
    }

    void offer(bool necessary, bool fromActivation = false)
    {
        m_bloc->add(ShowUpdatePopEvent{necessary, user(), [this](bool value) { m_closeCalls.push_back(value); },
                                       fromActivation});
        // Lets the steps that the event has queued run, so that callers can look at the popup
        // straight away.
        QCoreApplication::processEvents();
    }

    static sdk_handler::UserIdModel user() { return {std::string("10001"), std::string("demobank")}; }

    template <typename State>
    const State* lastPopup() const
    {
        // Null when nothing was recorded or the newest popup is of another kind. The pointer goes
        // into m_popupStates and may dangle once another state is recorded, so fetch it again
        // after each offer.
        return m_popupStates.empty() ? nullptr : std::get_if<State>(&m_popupStates.back().kind);
    }

    // Runs the event loop until `done` or a generous deadline (the download goes over a
    // real loopback connection; nothing here waits for a fixed time).
    template <typename Predicate>
    bool runUntil(Predicate done)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        // Each round handles events for at most 20 ms and then looks at the condition and the
        // deadline again. The final done() also accepts a condition met just as the time ran out.
        while (!done() && elapsed.elapsed() < test_support::kWaitLimit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Taps "update now" on the offered popup and waits for the download to end.
    void updateNow()
    {
        const auto* popup = lastPopup<ShowTripleButtonPopup>();
        ASSERT_NE(popup, nullptr);
        // A hidden loading indicator alone proves nothing, as it may be left from an earlier round
        // of the same test. The wait therefore also asks for a sign of this download's end: a new
        // popup after a failure or a started installer after a success.
        const std::size_t popupsBefore = m_popupStates.size();
        popup->positiveAction();
        ASSERT_TRUE(runUntil([&] {
            return !m_loadingStates.empty() && std::holds_alternative<HideLoadingIndicator>(m_loadingStates.back())
                && (m_popupStates.size() > popupsBefore || !m_starter.started.empty());
        }));
    }

    std::string m_zip;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    QTemporaryDir m_temporary;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<app_update::UpdateDownloader> m_downloader;
    // Declared before m_timeOut, whose initializer takes it; members are constructed in the order
    // of their declaration.
    bloc::ManualClock m_clock;
    CountingSdk m_sdk;
    PopupBloc m_popups;
    LoadingIndicatorBloc m_loading;
    time_out::TimeOutBloc m_timeOut{m_clock};
    RecordingStarter m_starter;
    sdk_handler::EventRef<fb::UpdateInformationEventT> m_information;
    int m_appRestarts = 0;
    int m_popupsClosed = 0;
    // The user and whether the dashboard was reached from an activation.
    std::vector<std::pair<sdk_handler::UserIdModel, bool>> m_dashboards;
    std::vector<QString> m_opened;
    std::vector<int> m_exitCodes;
    // Values given to the close callback of a necessary update: true when it was closed or could
    // not be offered, false after a failed download.
    std::vector<bool> m_closeCalls;
    QObject m_context;
    std::vector<PopupState> m_popupStates;
    std::vector<LoadingIndicatorState> m_loadingStates;
    // Declared last and so destroyed first, since its services refer to the members above.
    std::unique_ptr<UpdateBloc> m_bloc;
};

TEST_F(UpdateBlocTest, VerifiedInstallerStartsByArgumentListAndTheApplicationEndsTwoSecondsLater)
{
    announce(address("/dl/Setup.exe").toStdString(), digestOf(kInstaller), "https://bank.example/notes");
    offer(false);
    const auto* popup = lastPopup<ShowTripleButtonPopup>();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(m_bloc->state().downloadAddress, address("/dl/Setup.exe"));
    ASSERT_NE(m_bloc->state().progress, nullptr);
    EXPECT_EQ(popup->title, QS::current().update_available_title());
    EXPECT_EQ(popup->positiveLabel, QS::current().update_now());
    EXPECT_EQ(popup->negativeLabel, QS::current().update_later());
    EXPECT_EQ(popup->thirdLabel, QS::current().update_information());
    popup->thirdAction();
    EXPECT_EQ(m_opened, std::vector<QString>{QStringLiteral("https://bank.example/notes")});
    EXPECT_EQ(m_popupsClosed, 0) << "the information button leaves the popup open";

    // Connected before the download starts, or the first reports would be lost.
    std::vector<double> progress;
    QObject::connect(m_bloc->state().progress.get(), &ProgressStream::progressed,
                     [&](double percent) { progress.push_back(percent); });
    updateNow();
    EXPECT_EQ(m_popupsClosed, 1);
    ASSERT_EQ(m_starter.started.size(), 1u);
    // The started file ends in "windows.exe" although the address ends in "Setup.exe": its name is
    // not taken from the address.
    EXPECT_TRUE(m_starter.started[0].endsWith(QStringLiteral("windows.exe")));
    EXPECT_TRUE(m_starter.lastArguments.isEmpty());
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);
    // Equal neighbours are allowed, a step back is not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // The download did not move m_clock, so the whole delay is still ahead: nothing at 1999 ms,
    // the exit with code 0 at 2000 ms.
    m_clock.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(m_exitCodes.empty());
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_exitCodes, std::vector<int>{0});
    EXPECT_TRUE(m_closeCalls.empty()) << "an available update never calls the close callback";
}

// The information address comes from the update server: only an https page gets the button.
TEST_F(UpdateBlocTest, TheInformationButtonShowsOnlyForAnHttpsAddress)
{
    for (const char* refused : {"http://bank.example/notes", "file:///etc/passwd", "smb://host/share/x.exe",
                                "corvane-x://run", "https://", "notes"}) {
        SCOPED_TRACE(refused);
        // Address and digest of the installer are good, so the popup must still appear and just
        // its third button is missing. The refused values include other schemes, an https address
        // without a host and a bare word without a scheme.
        announce(address("/dl/Setup.exe").toStdString(), digestOf(kInstaller), refused);
        offer(false);
        ASSERT_NE(lastPopup<ShowTripleButtonPopup>(), nullptr);
        EXPECT_TRUE(lastPopup<ShowTripleButtonPopup>()->thirdLabel.isEmpty());
        EXPECT_FALSE(lastPopup<ShowTripleButtonPopup>()->thirdAction);
    }
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(UpdateBlocTest, FailedDownloadsStartNothingAndShowTheErrorPopup)
{
    auto wrongDigest = digestOf(kInstaller);
    // Flips one bit and keeps the length, so the digest is well formed but belongs to other bytes.
    wrongDigest[31] ^= 1;
    struct Case
    {
        const char* name;
        std::string path;
        std::vector<std::uint8_t> digest;
        std::string marker;
    };
    // one byte off in the digest; a 404 answer; an archive with an entry that leaves its folder
    for (const Case& c : {Case{"mismatch", "/dl/Setup.exe", wrongDigest, ""},
                          Case{"not found", "/missing", digestOf(kInstaller), ""},
                          Case{"escaping zip entry", "/dl/Setup%20Tool.zip", digestOf(m_zip), ""}}) {
        SCOPED_TRACE(c.name);
        // The rounds share one fixture, so the counters start afresh. The list of started programs
        // is left alone, since it must stay empty through all rounds.
        m_closeCalls.clear();
        m_sdk.restarts = 0;
        // The archive comes with its right digest, so that round has to fail on the entry
        // "../escaped.exe" and not on a mismatch.
        announce(address(c.path).toStdString(), c.digest);
        offer(true);
        ASSERT_NE(lastPopup<ShowTripleButtonPopup>(), nullptr);
        EXPECT_EQ(lastPopup<ShowTripleButtonPopup>()->title, QS::current().update_necessary_title());
        EXPECT_TRUE(lastPopup<ShowTripleButtonPopup>()->thirdLabel.isEmpty()) << "no information address";
        updateNow();
        EXPECT_TRUE(m_starter.started.empty());
        const auto* error = lastPopup<ShowSingleButtonPopup>();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->title, QS::current().update_error_title());
        EXPECT_EQ(error->description, QS::current().update_error_content());
        error->action();
        // Closing the error popup sets off the SDK restart; its queued steps must run before the
        // results are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_closeCalls, std::vector<bool>{false});
        EXPECT_EQ(m_sdk.restarts, 1);
    }
    // Well past the two seconds after which a started installer would have ended the application.
    m_clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(m_exitCodes.empty());
    // nothing unverified stays in the temporary folder
    EXPECT_TRUE(QDir(m_temporary.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(UpdateBlocTest, UnusableInformationOffersNothing)
{
    struct Case
    {
        const char* name;
        bool present;
        std::string url;
        std::vector<std::uint8_t> digest;
    };
    const auto digest = digestOf(kInstaller);
    for (const Case& c : {Case{"none", false, "", {}}, Case{"http", true, "http://127.0.0.1/dl/Setup.exe", digest},
                          Case{"empty address", true, "", digest},
                          Case{"no digest", true, "https://127.0.0.1/dl/Setup.exe", {}}}) {
        SCOPED_TRACE(c.name);
        if (c.present)
            announce(c.url, c.digest);
        else
            m_information.reset();
        m_closeCalls.clear();
        m_dashboards.clear();
        m_sdk.restarts = 0;
        // Taken before both offers and compared after them, so a popup from either one is noticed.
        const std::size_t popups = m_popupStates.size();

        // With nothing to offer, a necessary update calls the close callback with true and
        // restarts the SDK, while an available one goes straight on to the dashboard.
        offer(true);
        EXPECT_EQ(m_closeCalls, std::vector<bool>{true});
        EXPECT_EQ(m_sdk.restarts, 1);
        offer(false);
        ASSERT_EQ(m_dashboards.size(), 1u);
        EXPECT_EQ(m_dashboards[0].first.userId, user().userId);
        EXPECT_EQ(m_popupStates.size(), popups) << "no popup for an unusable offer";
    }
    EXPECT_TRUE(m_starter.started.empty());
}

// The login and the activation hand their loading overlay over to the update offer. An offer
// that cannot be made (no usable information, or an information request the SDK failed or left
// unanswered, which the repository raises or answers with nothing) ends that overlay too, for
// a necessary update as for an available one: the page below is usable again.
TEST_F(UpdateBlocTest, AnOfferThatCannotBeMadeEndsTheOverlayItWasHanded)
{
    bool raises = false;
    // The bloc from SetUp is removed first, so that one bloc alone works on the shared popup and
    // loading blocs.
    m_bloc.reset();
    UpdateServices services{
        .updateInformation = [&]() -> QCoro::Task<sdk_handler::EventRef<fb::UpdateInformationEventT>> {
            // Thrown inside the coroutine, the exception is kept in the task and reaches the bloc
            // where it awaits the answer, not where it calls the function.
            if (raises)
                throw sdk_handler::SdkEventException("GetUpdateInformationEventT failed with error: timed out");
            co_return sdk_handler::EventRef<fb::UpdateInformationEventT>(m_information);
        },
        .sdk = m_sdk,
        .popups = m_popups,
        .loading = m_loading,
        .timeOut = m_timeOut,
        .downloader = *m_downloader,
        .starter = m_starter,
        .clock = m_clock,
        .restartAppSdk = [this] { ++m_appRestarts; },
        .closePopup = [this] { ++m_popupsClosed; },
        .navigateToDashboard = [this](const sdk_handler::UserIdModel& user,
                                      bool fromActivation) { m_dashboards.emplace_back(user, fromActivation); },
    };
    m_bloc = std::make_unique<UpdateBloc>(std::move(services), nullptr);
    m_information.reset();
    for (const bool necessary : {true, false}) {
        for (const bool raising : {false, true}) {
            SCOPED_TRACE(std::string(necessary ? "necessary" : "available") + (raising ? ", raised" : ", nothing"));
            raises = raising;
            // Stands in for the login's overlay. It is shown anew in each of the four rounds,
            // because the round before must have ended it; the check after it makes sure there is
            // something to end.
            m_loading.add(ShowLoadingIndicatorEvent{QStringLiteral("Login"), QStringLiteral("In progress...")});
            ASSERT_TRUE(isShowing(m_loading.state()));
            offer(necessary);
            EXPECT_FALSE(isShowing(m_loading.state())) << "the login's overlay stays for good";
        }
    }
}

TEST_F(UpdateBlocTest, LaterAndCloseButtons)
{
    announce(address("/dl/Setup.exe").toStdString(), digestOf(kInstaller));
    offer(false, true);
    lastPopup<ShowTripleButtonPopup>()->negativeAction();
    EXPECT_EQ(m_popupsClosed, 1);
    ASSERT_EQ(m_dashboards.size(), 1u);
    EXPECT_TRUE(m_dashboards[0].second) << "after an activation through its success page";
    EXPECT_TRUE(m_timeOut.isActive()) << "the signed-in time-out runs after an activation";

    // The announced information is still in place, so a second offer needs no new announcement.
    // The popup counter runs on from the first half, hence 2 below, whereas the close callback was
    // not called for the available update.
    offer(true);
    lastPopup<ShowTripleButtonPopup>()->negativeAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_popupsClosed, 2);
    EXPECT_EQ(m_closeCalls, std::vector<bool>{true});
    EXPECT_EQ(m_sdk.restarts, 1);
}

TEST_F(UpdateBlocTest, RuntimeErrorPopupsCarryTheirCodes)
{
    const QS texts = QS::current();
    struct Case
    {
        std::int64_t code;
        QString title; // empty: no popup
        QString message;
    };
    // Code 123 gets the general text with the number added, "[123]" at its end; two of the codes
    // must stay silent.
    for (const Case& c :
         {Case{500000030, texts.loginError_errorTitleLoginFailed(),
               ErrorMessageProvider::getErrorMessageByErrorCode(500000030).value_or(QString())},
          Case{201000255, {}, {}}, Case{601000254, {}, {}},
          Case{123, texts.activationMessages_labelError(),
               texts.activationMessages_somethingWentWrongRestart() + QStringLiteral(" [123]")}}) {
        SCOPED_TRACE(c.code);
        const std::size_t before = m_popupStates.size();
        // No events are processed after this: the popup is expected by the time add returns.
        m_bloc->add(ShowRunTimeErrorPopEvent{c.code});
        if (c.title.isEmpty()) {
            EXPECT_EQ(m_popupStates.size(), before);
            continue;
        }
        const auto* popup = lastPopup<ShowSingleButtonPopup>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->title, c.title);
        // The expected text falls back to an empty string if the provider has none for the code.
        // Without this check an empty description would then count as a match.
        EXPECT_FALSE(c.message.isEmpty());
        EXPECT_EQ(popup->description, c.message);
        // The counter adds up over the rounds, so the action is measured against its value just
        // before.
        const int restarts = m_appRestarts;
        popup->action();
        EXPECT_EQ(m_appRestarts, restarts + 1);
        EXPECT_TRUE(std::holds_alternative<HideLoadingIndicator>(m_loadingStates.back()));
    }
}

} // namespace
} // namespace app
