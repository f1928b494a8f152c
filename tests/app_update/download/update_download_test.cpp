/*
 * Downloads files over real HTTPS from a loopback server and hands the stored result to the
 * launcher, with a recording starter in place of real program starts. The server runs on its own
 * thread, while the test thread runs Qt's event loop until the download's coroutine has finished.
 * Two flags under one mutex let a test see that the server holds a request and let it go again.
 * The stall limit is measured on a manual clock, so no test waits it out in real time. Each test
 * sets the archive's bytes before it asks for them, since the server reads them when the request
 * comes.
 */
#include "app_update/installer/update_file_names.h"
#include "app_update/download/installer_launcher.h"
#include "app_update/download/update_downloader.h"

#include "bloc/manual_clock.h"
#include "support/core_application.h"
#include "support/update_fixtures.h"
#include "support/patience.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSslCertificate>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace app_update {
namespace {

namespace fs = std::filesystem;

using test_support::digestOf;
using test_support::RecordingStarter;
constexpr auto zipOf = test_support::zipArchiveOf;

// A loopback HTTPS server with the test certificate, which only these tests trust.
class UpdateDownloadTest : public ::testing::Test
{
protected:
    // 200003 bytes. The /stalls route sends the first 1000 and holds back the other 199003.
    static inline const std::string kInstaller = std::string(200000, 'i') + "end";

    void SetUp() override
    {
        test_support::coreApplication();
        m_server = std::make_unique<httplib::SSLServer>(TEST_CERTIFICATE, TEST_KEY);
        m_server->Get("/dl/Setup.exe", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kInstaller, "application/octet-stream");
        });
        // Routes are regular expressions matched against the decoded path, so the dot is escaped
        // and a request for Setup%20Tool.zip matches the space. The lambda reads m_zip at request
        // time, which lets a test fill it after SetUp.
        m_server->Get("/dl/Setup Tool\\.zip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_zip, "application/zip");
        });
        m_server->Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        // A chunked answer carries no Content-Length header, which gives the noLength case its
        // input.
        m_server->Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                sink.write("abc", 3);
                sink.done();
                return true;
            });
        });
        // the server takes the request and sends nothing until released: no answer at all, or
        // the headers and a first part of the body
        m_server->Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            holdUntilReleased();
            response.set_content("late", "application/octet-stream");
        });
        m_server->Get("/stalls", [this](const httplib::Request&, httplib::Response& response) {
            // The provider is called again with the offset reached so far: at offset 0 it sends
            // 1000 bytes, at offset 1000 it waits for the release and then sends the rest.
            response.set_content_provider(kInstaller.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0)
                                                  holdUntilReleased();
                                              sink.write(kInstaller.data() + offset, offset > 0 ? kInstaller.size() - offset : 1000);
                                              return true;
                                          });
        });
        m_server->set_keep_alive_max_count(1); // so stopping never waits for an idle connection
        // Binding comes before the thread starts, so the port is known to the test as soon as
        // SetUp goes on.
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() before the listening loop has begun would leave the loop running for ever
        while (!m_server->is_running())
            std::this_thread::yield();

        m_ssl.addCaCertificates(QSslCertificate::fromPath(TEST_CERTIFICATE));
        m_temporary = fs::temp_directory_path();
        m_downloader = std::make_unique<UpdateDownloader>(m_network, m_temporary, m_clock, m_ssl);
    }

    void TearDown() override
    {
        // The release must come first: a handler still waiting in holdUntilReleased() would keep
        // the server from winding down, and join() would not return. This also covers a test that
        // ended early on a failed assertion.
        release();
        m_server->stop();
        m_thread.join();
        for (auto& outcome : m_outcomes)
            if (outcome.folder)
                outcome.folder->removeAll();
    }

    // The port is filled in before the path: a path may contain %20, which a later arg() call
    // would take for a place marker.
    QString address(const char* path) const { return QString("https://127.0.0.1:%1%2").arg(m_port).arg(path); }

    // Called on the server's thread: waits for the test's release.
    void holdUntilReleased()
    {
        // Waiting gives up the mutex, so heldByServer() can read m_held meanwhile. If m_released
        // is already set, the predicate lets the handler through without a wait.
        std::unique_lock lock(m_holdMutex);
        m_held = true;
        m_holdChanged.notify_all();
        m_holdChanged.wait(lock, [this] { return m_released; });
    }
    // The flag stays set, so later holds pass straight through until a test clears it.
    void release()
    {
        const std::lock_guard lock(m_holdMutex);
        m_released = true;
        m_holdChanged.notify_all();
    }
    // Runs the event loop until the server holds the request (a generous bound, never reached:
    // the connection and its handshake take their time under the sanitizers).
    bool heldByServer()
    {
        const QDeadlineTimer limit(test_support::kWaitLimit);
        while (!limit.hasExpired()) {
            {
                // The lock ends with this block, before the event loop runs, so the server's
                // thread can set the flag during the pause.
                const std::lock_guard lock(m_holdMutex);
                if (m_held)
                    return true;
            }
            // The client side of the connection lives on this thread's event loop. Blocking on the
            // condition variable here would keep the request from being sent, and the server would
            // have nothing to hold.
            QEventLoop pause;
            QTimer::singleShot(10, &pause, &QEventLoop::quit);
            pause.exec();
        }
        return false;
    }

    // Runs one download to its end and keeps the outcome for TearDown to remove its folder. The
    // returned reference points into a vector, so it holds until the next outcome is added.
    // m_progress covers the latest call alone.
    DownloadOutcome& download(const QString& url, bool archive = false)
    {
        m_progress.clear();
        m_outcomes.push_back(QCoro::waitFor(m_downloader->download(url, archive, [this](double value) {
            m_progress.push_back(value);
        })));
        return m_outcomes.back();
    }

    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_zip;
    // The network, clock, TLS configuration and folder path are declared before m_downloader,
    // which is built from them, so they are destroyed after it.
    QNetworkAccessManager m_network;
    bloc::ManualClock m_clock;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
    fs::path m_temporary;
    std::unique_ptr<UpdateDownloader> m_downloader;
    std::vector<double> m_progress;
    std::vector<DownloadOutcome> m_outcomes;
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    // Both flags are guarded by m_holdMutex: the server's thread sets m_held, the test's thread
    // sets m_released.
    bool m_held = false;
    bool m_released = false;
};

TEST_F(UpdateDownloadTest, VerifiedInstallerIsStoredPrivatelyAndStartedByArgumentList)
{
    const DownloadOutcome& stored = download(address("/dl/Setup.exe"));
    ASSERT_EQ(stored.kind, DownloadOutcome::Kind::stored);
    // The stored name is fixed and does not come from the address, which ends in Setup.exe.
    EXPECT_EQ(stored.file.filename(), "windows.exe");
    EXPECT_EQ(fs::file_size(stored.file), kInstaller.size());
    EXPECT_EQ(fs::status(stored.folder->path()).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.back(), 100.0);
    // Equal neighbours pass, so progress may repeat a value but not fall back.
    EXPECT_TRUE(std::is_sorted(m_progress.begin(), m_progress.end()));

    RecordingStarter starter;
    auto wrong = digestOf(kInstaller);
    // One flipped bit in the sixth byte must be enough for a refusal, with nothing handed to the
    // starter. The file stays in place, so the same outcome can be launched with the right digest
    // below.
    wrong[5] ^= 0x01;
    EXPECT_EQ(launchUpdater(stored, wrong, "Setup.exe", false, starter), LaunchResult::digestMismatch);
    EXPECT_TRUE(starter.started.empty());

    EXPECT_EQ(launchUpdater(stored, digestOf(kInstaller), "Setup.exe", false, starter), LaunchResult::started);
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].toStdString(), stored.file.string());
    EXPECT_TRUE(starter.lastArguments.isEmpty());
}

TEST_F(UpdateDownloadTest, AFolderSwappedForALinkDuringTheDownloadGetsNothingThroughTheLink)
{
    // A temporary folder of this test's own, which another user could write in.
    std::string pattern = (m_temporary / "update-swap-XXXXXX").string();
    // mkdtemp() replaces the XXXXXX inside the string itself, so the path is taken from pattern
    // after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path temporary = pattern;
    const fs::path elsewhere = temporary / "elsewhere";
    const fs::path moved = temporary / "moved";
    fs::create_directories(elsewhere / "updater");
    std::ofstream(elsewhere / "updater" / "windows.exe.part") << "planted";
    // The fixture's downloader works in the shared temporary folder. This one puts its folder
    // where the test can find and swap it.
    UpdateDownloader downloader(m_network, temporary, m_clock, m_ssl);
    bool swapped = false;
    // Passed as the progress callback, so it runs in the middle of the transfer. The link takes
    // over the folder's old name and prefix, so without the swapped flag a later call would move
    // the link as well.
    const auto swap = [&](double) {
        for (const auto& entry : fs::directory_iterator(temporary)) {
            const std::string name = entry.path().filename().string();
            if (swapped || name.rfind("corvane-update-", 0) != 0)
                continue;
            fs::rename(entry.path(), moved);
            fs::create_directory_symlink(elsewhere, entry.path());
            swapped = true;
            return;
        }
    };

    DownloadOutcome stored = QCoro::waitFor(downloader.download(address("/dl/Setup.exe"), false, swap));

    ASSERT_TRUE(swapped);
    EXPECT_EQ(stored.kind, DownloadOutcome::Kind::stored) << "the file is finished in the folder it was begun in";
    EXPECT_FALSE(fs::exists(elsewhere / "updater" / "windows.exe")) << "nothing is renamed through the link";
    std::error_code error;
    // The overload with an error code does not throw on a missing file, so a failure is reported
    // and the cleanup below still runs.
    EXPECT_EQ(fs::file_size(moved / "updater" / "windows.exe", error), kInstaller.size()) << error.message();
    // This outcome is not in m_outcomes, so TearDown does not remove its folder. remove_all()
    // deletes the link itself and does not go through it.
    fs::remove_all(temporary);
}

TEST_F(UpdateDownloadTest, AddressesAndAnswersThatGiveNoFile)
{
    // The http case uses the port of the running server, so its refusal comes from the scheme and
    // not from a failed connection.
    const struct
    {
        const char* what;
        QString url;
        DownloadOutcome::Kind kind;
    } cases[] = {
        {"unencrypted scheme", QString("http://127.0.0.1:%1/dl/Setup.exe").arg(m_port),
         DownloadOutcome::Kind::refusedAddress},
        {"not an address", "https://", DownloadOutcome::Kind::refusedAddress},
        {"error status", address("/missing"), DownloadOutcome::Kind::failed},
        {"no length", address("/chunked"), DownloadOutcome::Kind::noLength},
        {"nobody listening", "https://127.0.0.1:1/x", DownloadOutcome::Kind::failed},
    };
    for (const auto& c : cases) {
        const DownloadOutcome& outcome = download(c.url);
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
        EXPECT_FALSE(outcome.folder) << c.what << ": nothing is left behind";
    }
}

TEST_F(UpdateDownloadTest, ArchiveIsUnpackedAndItsNamedProgramStarted)
{
    m_zip = zipOf({{"Setup Tool.exe", "#!/bin/sh\n"}, {"data/readme.txt", "x"}});
    const QString url = address("/dl/Setup%20Tool.zip");
    const std::string appName = getAppName(url.toStdString());
    ASSERT_EQ(appName, "Setup Tool.exe");
    const DownloadOutcome& stored = download(url, true);
    ASSERT_EQ(stored.kind, DownloadOutcome::Kind::stored);
    EXPECT_EQ(stored.file.filename(), "windows.zip");

    RecordingStarter starter;
    // The digest is that of the archive as downloaded, not of the program inside it.
    ASSERT_EQ(launchUpdater(stored, digestOf(m_zip), appName, true, starter), LaunchResult::started);
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].toStdString(), (stored.folder->path() / "extracted" / appName).string());
}

TEST_F(UpdateDownloadTest, ArchiveThatLeavesItsFolderStartsNothing)
{
    // From the folder "extracted" inside the download's folder, two steps up lead to that folder's
    // parent, which is where the last check looks for the file. The download and the digest are in
    // order, so the refusal comes from the unpacking.
    m_zip = zipOf({{"Setup Tool.exe", "#!/bin/sh\n"}, {"../../escaped", "x"}});
    const DownloadOutcome& stored = download(address("/dl/Setup%20Tool.zip"), true);
    ASSERT_EQ(stored.kind, DownloadOutcome::Kind::stored);
    RecordingStarter starter;
    EXPECT_EQ(launchUpdater(stored, digestOf(m_zip), "Setup Tool.exe", true, starter), LaunchResult::cannotRun);
    EXPECT_TRUE(starter.started.empty());
    EXPECT_FALSE(fs::exists(stored.folder->path().parent_path() / "escaped"));
}

// A server that takes the request and then sends nothing more, before its answer or in the
// middle of the body, ends the download once nothing has come for the stall limit on the
// clock: a failed download (the update's error popup and its way on), never a progress
// overlay left for good. A download that goes on is not limited in its length of time.
TEST_F(UpdateDownloadTest, ADownloadThatStallsFailsAfterTheStallLimit)
{
    for (const char* path : {"/silent", "/stalls"}) {
        SCOPED_TRACE(path);
        {
            // The first round leaves both flags set. Without this reset, heldByServer() would
            // return at once in the second round and the handler would not wait.
            const std::lock_guard lock(m_holdMutex);
            m_held = false;
            m_released = false;
        }
        bloc::ManualClock clock;
        UpdateDownloader downloader(m_network, m_temporary, clock, m_ssl);
        auto running = downloader.download(address(path), false, {});
        ASSERT_TRUE(heldByServer());
        // One millisecond short of the limit the download must still run; the single millisecond
        // added below reaches the limit exactly and must end it. Events are processed in between
        // so that an early end would show.
        clock.advance(UpdateDownloader::kStallLimit - std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        EXPECT_FALSE(running.isReady()) << "given up before the limit";
        clock.advance(std::chrono::milliseconds(1));
        m_outcomes.push_back(QCoro::waitFor(std::move(running)));
        EXPECT_EQ(m_outcomes.back().kind, DownloadOutcome::Kind::failed);
        EXPECT_FALSE(m_outcomes.back().folder) << "nothing is left behind";
        // Lets this round's handler finish, since it still waits on the server's thread after the
        // client has given up.
        release();
    }
}

} // namespace
} // namespace app_update
