#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <httplib.h>

#include <thread>

#include <unistd.h>

#include "bloc/manual_clock.h"
#include "webview_flow/page/certificate_policy.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/web_engine_environment.h"
#include "webview_flow/page/webview_flow_page.h"
#include "webview_flow_test_tokens.h"

#include "flow_fakes.h"

namespace webview_flow {
namespace {

// WebEngine reads its flags and the context sharing before the application exists.
const bool kPrepared = [] {
    prepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// One application for the program, ended before the program's static objects go: WebEngine
// must shut down while Qt still runs.
class WebApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "webview_flow_page_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

::testing::Environment* const kWebApplication = ::testing::AddGlobalTestEnvironment(new WebApplication);

QString pem(const char* name)
{
    QFile file(QStringLiteral(WEBVIEW_FLOW_TEST_DATA "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

TEST(CertificatePolicy, AcceptsOnlyChainsHoldingAConfiguredCertificate)
{
    const auto trusted = QSslCertificate::fromData(pem("trusted.pem").toLatin1());
    const auto other = QSslCertificate::fromData(pem("other.pem").toLatin1());
    ASSERT_EQ(trusted.size(), 1);
    ASSERT_EQ(other.size(), 1);
    const CertificatePolicy policy(pem("trusted.pem"));
    EXPECT_TRUE(policy.accepts(trusted));
    EXPECT_TRUE(policy.accepts({other[0], trusted[0]})); // the configured one further up the chain
    EXPECT_FALSE(policy.accepts(other));
    EXPECT_FALSE(policy.accepts({}));
    EXPECT_FALSE(CertificatePolicy(QString()).accepts(trusted));
    EXPECT_FALSE(CertificatePolicy(QStringLiteral("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"))
                     .accepts(trusted));
    EXPECT_TRUE(CertificatePolicy(pem("other.pem") + pem("trusted.pem")).accepts(trusted));
}

TEST(WebEnvironment, SandboxStaysOnForOtherUsers)
{
    // set by the initializer above only when this test runs as root
    EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0);
}

// The certificate rule in a real browser: a loopback HTTPS page whose certificate no system store
// knows loads only when the configured PEM holds it.
TEST(FlowWebPage, LoadsAnUnknownServerOnlyWithItsConfiguredCertificate)
{
    httplib::SSLServer server(WEBVIEW_FLOW_TEST_DATA "/trusted.pem", WEBVIEW_FLOW_TEST_DATA "/trusted.key");
    ASSERT_TRUE(server.is_valid());
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>secure</title>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    for (const auto& [configured, loads] : {std::pair{"trusted.pem", true}, std::pair{"other.pem", false}}) {
        SCOPED_TRACE(configured);
        QWebEngineProfile profile;
        FlowWebPage page(&profile, QStringLiteral("https://127.0.0.1/OpenIdRedirectUri"), CertificatePolicy(pem(configured)));
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(finished.at(0).at(0).toBool(), loads);
        EXPECT_EQ(page.title() == "secure", loads);
    }
    server.stop();
    thread.join();
}

TEST(FlowWebPage, StopsAtTheRedirectAddressOnly)
{
    QWebEngineProfile profile;
    FlowWebPage page(&profile, QStringLiteral("https://id.example.com/OpenIdRedirectUri"), CertificatePolicy(QString()));
    QSignalSpy redirects(&page, &FlowWebPage::iamRedirect);
    EXPECT_FALSE(page.allowNavigation(QUrl("https://id.example.com/OpenIdRedirectUri#access_token=a&code=b"), true));
    EXPECT_FALSE(page.allowNavigation(QUrl("https://id.example.com/OpenIdRedirectUri?code=b"), false)); // a frame
    EXPECT_TRUE(page.allowNavigation(QUrl("https://evil.test/?u=https://id.example.com/OpenIdRedirectUri"), true));
    EXPECT_TRUE(page.allowNavigation(QUrl("https://id.example.com/login"), true));
    EXPECT_EQ(redirects.size(), 1); // only the main frame's redirect signs in
}

// Two loopback servers: the configured origin (sign-in page, dashboard) and a foreign one.
class LoopbackSites
{
public:
    LoopbackSites()
    {
        const auto page = [](const std::string& body) {
            return "<!doctype html><html><body><p>" + body + "</p><script>"
                   "function go(){ window.appHandlers.callHandler('logout').then(function(a){"
                   "document.title = 'answered ' + JSON.stringify(a); }); }"
                   "if (window.appHandlers) go(); else window.addEventListener('appHandlersReady', go);"
                   "</script></body></html>";
        };
        trusted.Get("/login", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page("sign in"), "text/html");
        });
        trusted.Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>dashboard</title><p>dashboard</p>", "text/html");
        });
        foreign.Get("/ad", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page("another site"), "text/html");
        });
        trustedPort = trusted.bind_to_any_port("127.0.0.1");
        foreignPort = foreign.bind_to_any_port("127.0.0.1");
        threads.emplace_back([this] { trusted.listen_after_bind(); });
        threads.emplace_back([this] { foreign.listen_after_bind(); });
    }
    ~LoopbackSites()
    {
        trusted.stop();
        foreign.stop();
        for (auto& thread : threads)
            thread.join();
    }
    std::string trustedUrl(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(trustedPort) + path;
    }
    std::string foreignUrl(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(foreignPort) + path;
    }

    httplib::Server trusted;
    httplib::Server foreign;
    int trustedPort = 0;
    int foreignPort = 0;
    std::vector<std::thread> threads;
};

TEST(WebviewFlowPage, SignsInThroughTheRedirectAndAnswersOnlyTheConfiguredOrigin)
{
    LoopbackSites sites;
    bloc::ManualClock clock;
    test::FakeAuthRepository repository;
    authentication::LoginResultEntity entity;
    entity.text = "otp-1";
    entity.user = authentication::UserIdentifier{"demobank", "10004"};
    repository.loginAnswer = entity;
    auto authService = std::make_shared<test::FakeAuthService>();
    int logouts = 0;
    const std::string redirectUri = sites.trustedUrl("/OpenIdRedirectUri");

    AuthenticationBlocServices services;
    services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
    services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
    services.logout = [&] { ++logouts; };
    services.authService = authService;
    services.otpSource = std::make_shared<FedOtpCodeSource>();
    services.clock = &clock;
    services.redirectUri = redirectUri;

    WebviewFlowRouteArgs args;
    args.authUrl = sites.trustedUrl("/login");
    args.dashboardUrl = sites.trustedUrl("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
    args.changePinUrl = sites.trustedUrl("/pin?t={access_token}");
    args.redirectUri = redirectUri;
    args.authBloc = std::make_shared<AuthenticationBloc>(services);
    args.authService = authService;
    int overlays = 0;
    int hides = 0;
    std::vector<int> timers;
    std::vector<bool> transactionHolder;
    args.showLoadingIndicator = [&](QString, QString) { ++overlays; };
    args.hideLoadingIndicator = [&] { ++hides; };
    args.startTimer = [&](int seconds) { timers.push_back(seconds); };
    args.setOpenForTransaction = [&](bool open) { transactionHolder.push_back(open); };

    auto page = std::make_unique<WebviewFlowPage>(args);
    page->resize(800, 600);
    page->show();

    // the sign-in page of the configured origin gets its answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->webPage().title().startsWith("answered"); }, 20000));
    EXPECT_EQ(page->webPage().title(), "answered null");
    EXPECT_EQ(logouts, 1);

    // a page of another origin calls the same handler: no answer (undefined), nothing runs
    page->webPage().load(QUrl(QString::fromStdString(sites.foreignUrl("/ad"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->webPage().url().port() == sites.foreignPort
                                             && page->webPage().title().startsWith("answered"); }, 20000));
    EXPECT_EQ(page->webPage().title(), "answered undefined");
    EXPECT_EQ(logouts, 1);

    // the identity server's redirect signs the user in and opens the dashboard
    const std::string token = testTokenFor("demobank", "10004");
    page->webPage().load(QUrl(QString::fromStdString(redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                20000));
    ASSERT_EQ(repository.activations.size(), 1u);
    EXPECT_EQ(repository.logins.at(0).code, "c9");
    EXPECT_EQ(timers, std::vector<int>{300});
    EXPECT_EQ(transactionHolder, std::vector<bool>{true});
    EXPECT_TRUE(page->webPage().url().toString().contains("loginotp=otp-1&userId=10004"));
    EXPECT_FALSE(page->isLoaderShown());
    EXPECT_GT(overlays, 0);
    EXPECT_GT(hides, 0);

    // the holder goes with the page: no timer outlives it
    page.reset();
    EXPECT_TRUE(args.authBloc->isClosed());
    EXPECT_EQ(clock.activeTimers(), 0);
}

} // namespace
} // namespace webview_flow
