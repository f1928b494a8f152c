#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

#include <csignal>
#include <random>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/features/popup/popup_service.h"
#include "app/route/navigator.h"
#include "bloc/manual_clock.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_buttons.h"
#include "webview_flow/ascii_host.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow/page/certificate_policy.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/loading_cover.h"
#include "webview_flow/page/web_engine_controller.h"
#include "webview_flow/page/web_engine_environment.h"
#include "token_identity_stub/token_identity_stub.h"
#include "webview_flow/page/webview_flow_page.h"
#include "webview_flow_test_tokens.h"

#include "flow_fakes.h"
#include "flow_page_helpers.h"
#include "support/keyboard_walk.h"
#include "support/patience.h"
#include "test_certificates.h"

namespace webview_flow {
namespace {

using test::closedPort;
using test::HangingSite;
using test::shownButton;
using test_support::kQuietWindow;
using test_support::kWaitLimit;
using namespace std::chrono_literals;

// WebEngine reads its flags and the context sharing before the application exists.
const bool kPrepared = [] {
    prepareWebEngineEnvironment();
    // Host names for the loopback sites, as a bank's sites have ("id.bank.example"), and names
    // under a top-level name whose hosts Qt shows in Unicode ("bücher.de"): the engine keeps a
    // host name's closing dot, and drops an IP address's itself.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " \"--host-resolver-rules=MAP *.example 127.0.0.1, MAP *.example. 127.0.0.1, MAP *.de 127.0.0.1\"");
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

// Certificates made here: the configured authority, a forged one with the same name, and
// server certificates issued by each.
struct Certificates
{
    test::Identity ca = test::makeIdentity("Identity CA", nullptr, true, "");
    test::Identity forgedCa = test::makeIdentity("Identity CA", nullptr, true, "");
    test::Identity leaf = test::makeIdentity("id", &ca, false, "IP:127.0.0.1,DNS:id.example");
    test::Identity forgedLeaf = test::makeIdentity("id", &forgedCa, false, "IP:127.0.0.1,DNS:id.example");
    test::Identity selfSigned = test::makeIdentity("id", nullptr, false, "IP:127.0.0.1");
    test::Identity expired = test::makeIdentity("id", &ca, false, "IP:127.0.0.1", -7200, -3600);
    test::Identity intermediate = test::makeIdentity("Issuing CA", &ca, true, "");
    test::Identity deepLeaf = test::makeIdentity("id", &intermediate, false, "DNS:id.example");
    // the host only in the subject's common name, which browsers no longer read
    test::Identity commonNameOnly = test::makeIdentity("id.example", &ca, false, "");
    test::Identity commonNameBesideAddress = test::makeIdentity("id.example", &ca, false, "IP:127.0.0.1");
};

TEST(CertificatePolicy, TrustsThePinnedLeafOrOneSignedByAConfiguredCertificateForTheHost)
{
    const Certificates c;
    const CertificatePolicy policy(QString::fromLatin1(c.ca.pem()));
    const auto now = QDateTime::currentSecsSinceEpoch();
    const auto unknown = CertificateErrorKind::unknownAuthority;
    const struct
    {
        const char* name;
        QList<QSslCertificate> chain;
        const char* host;
        CertificateErrorKind kind;
        bool accepted;
    } cases[] = {
        {"signed by the configured CA", {c.leaf.qt(), c.ca.qt()}, "127.0.0.1", unknown, true},
        {"by name, without the CA sent along", {c.leaf.qt()}, "ID.example", unknown, true},
        {"through a sent intermediate", {c.deepLeaf.qt(), c.intermediate.qt()}, "id.example", unknown, true},
        {"another host", {c.leaf.qt(), c.ca.qt()}, "localhost", unknown, false},
        {"an address it does not name", {c.leaf.qt()}, "[::1]", unknown, false},
        {"a name that is a suffix", {c.leaf.qt()}, "evil.id.example", unknown, false},
        {"forged CA of the same name", {c.forgedLeaf.qt(), c.ca.qt()}, "127.0.0.1", unknown, false},
        {"forged CA sent too", {c.forgedLeaf.qt(), c.forgedCa.qt(), c.ca.qt()}, "127.0.0.1", unknown, false},
        {"self-signed unrelated", {c.selfSigned.qt(), c.ca.qt()}, "127.0.0.1", unknown, false},
        {"expired", {c.expired.qt(), c.ca.qt()}, "127.0.0.1", unknown, false},
        {"intermediate missing", {c.deepLeaf.qt()}, "id.example", unknown, false},
        {"the name only in the common name", {c.commonNameOnly.qt(), c.ca.qt()}, "id.example", unknown, false},
        {"the name in the common name, an address in the alt names", {c.commonNameBesideAddress.qt()}, "id.example",
         unknown, false},
        {"the address in the alt names, a name in the common name", {c.commonNameBesideAddress.qt()}, "127.0.0.1",
         unknown, true},
        {"not an unknown-issuer error", {c.leaf.qt(), c.ca.qt()}, "127.0.0.1", CertificateErrorKind::other, false},
        {"nothing presented", {}, "127.0.0.1", unknown, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(policy.accepts(k.kind, k.chain, QString::fromLatin1(k.host), now), k.accepted);
    }

    // pinned: the very certificate, whatever the host, while it is valid
    const CertificatePolicy pinned(QString::fromLatin1(c.forgedCa.pem() + c.selfSigned.pem()));
    EXPECT_TRUE(pinned.accepts(unknown, {c.selfSigned.qt()}, QStringLiteral("127.0.0.1"), now));
    EXPECT_FALSE(pinned.accepts(unknown, {c.selfSigned.qt()}, QStringLiteral("127.0.0.1"), now + 2 * 86400));
    EXPECT_FALSE(pinned.accepts(CertificateErrorKind::other, {c.selfSigned.qt()}, QStringLiteral("127.0.0.1"), now));
    EXPECT_FALSE(pinned.accepts(unknown, {c.leaf.qt(), c.selfSigned.qt()}, QStringLiteral("127.0.0.1"), now));

    EXPECT_FALSE(CertificatePolicy(QString()).accepts(unknown, {c.leaf.qt(), c.ca.qt()}, "127.0.0.1", now));
    EXPECT_TRUE(CertificatePolicy(QStringLiteral("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"))
                    .isEmpty());
}

TEST(WebEnvironment, SandboxStaysOnForOtherUsers)
{
    // set by the initializer above only when this test runs as root
    EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0);
}

// A loopback HTTPS server with the test data's certificate "trusted.pem", which no system
// store knows; every path answers a page with the given title. -1 as its port when it
// cannot start.
struct HttpsSite
{
    explicit HttpsSite(std::string title)
    {
        if (!server.is_valid())
            return;
        server.Get(".*", [title = std::move(title)](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>" + title + "</title>", "text/html");
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (port > 0)
            thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~HttpsSite()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    httplib::SSLServer server{WEBVIEW_FLOW_TEST_DATA "/trusted.pem", WEBVIEW_FLOW_TEST_DATA "/trusted.key"};
    int port = -1;
    std::thread thread;
};

// The certificate rule in a real browser: a loopback HTTPS page whose certificate no system store
// knows loads only when the configured PEM holds it.
TEST(FlowWebPage, LoadsAnUnknownServerOnlyWithItsConfiguredCertificate)
{
    const HttpsSite site("secure");
    ASSERT_TRUE(site.port > 0);
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(site.port));
    for (const auto& [configured, loads] : {std::pair{"trusted.pem", true}, std::pair{"other.pem", false}}) {
        SCOPED_TRACE(configured);
        QWebEngineProfile profile;
        FlowWebPage page(&profile, QStringLiteral("https://127.0.0.1/OpenIdRedirectUri"), CertificatePolicy(pem(configured)),
                         web_address::OriginPolicy({}));
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        ASSERT_TRUE(finished.wait(kWaitLimit));
        EXPECT_EQ(finished.at(0).at(0).toBool(), loads);
        EXPECT_EQ(page.title() == "secure", loads);
    }
}

// The same rule in a real browser against a loopback HTTPS server presenting each chain.
TEST(FlowWebPage, OverridesOnlyForTheServersOwnVerifiedCertificate)
{
    const Certificates c;
    const struct
    {
        const char* name;
        const test::Identity* leaf;
        const test::Identity* sentAlong;
        const char* host;
        bool loads;
    } cases[] = {
        {"signed by the configured CA", &c.leaf, &c.ca, "127.0.0.1", true},
        {"the same certificate for another host", &c.leaf, &c.ca, "localhost", false},
        {"forged CA of the same name", &c.forgedLeaf, &c.ca, "127.0.0.1", false},
        {"self-signed unrelated", &c.selfSigned, &c.ca, "127.0.0.1", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        httplib::SSLServer server([&k](SSL_CTX& context) {
            return SSL_CTX_use_certificate(&context, k.leaf->certificate.get()) == 1
                && SSL_CTX_add1_chain_cert(&context, k.sentAlong->certificate.get()) == 1
                && SSL_CTX_use_PrivateKey(&context, k.leaf->key.get()) == 1;
        });
        ASSERT_TRUE(server.is_valid());
        server.Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>secure</title>", "text/html");
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        std::thread thread([&] { server.listen_after_bind(); });
        QWebEngineProfile profile;
        FlowWebPage page(&profile, QStringLiteral("https://127.0.0.1/OpenIdRedirectUri"),
                         CertificatePolicy(QString::fromLatin1(c.ca.pem())), web_address::OriginPolicy({}));
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(QStringLiteral("https://%1:%2/").arg(QLatin1String(k.host)).arg(port)));
        ASSERT_TRUE(finished.wait(kWaitLimit));
        EXPECT_EQ(finished.at(0).at(0).toBool(), k.loads);
        EXPECT_EQ(page.title() == "secure", k.loads);
        server.stop();
        thread.join();
    }
}

TEST(FlowWebPage, StopsAtTheRedirectAddressOnly)
{
    QWebEngineProfile profile;
    FlowWebPage page(&profile, QStringLiteral("https://id.example.com/OpenIdRedirectUri"), CertificatePolicy(QString()),
                     web_address::OriginPolicy({"https://id.example.com/auth", "https://bank.example/dashboard"}));
    QSignalSpy redirects(&page, &FlowWebPage::iamRedirect);
    const QUrl server("https://id.example.com/login");
    EXPECT_FALSE(page.allowNavigation(QUrl("https://id.example.com/OpenIdRedirectUri#access_token=a&code=b"), true, server));
    EXPECT_FALSE(page.allowNavigation(QUrl("https://id.example.com/OpenIdRedirectUri?code=b"), false, server)); // a frame
    EXPECT_TRUE(page.allowNavigation(QUrl("https://evil.test/?u=https://id.example.com/OpenIdRedirectUri"), true, server));
    EXPECT_TRUE(page.allowNavigation(QUrl("https://id.example.com/login"), true, QUrl("https://evil.test/")));
    EXPECT_EQ(redirects.size(), 1); // only the main frame's redirect signs in

    // who asked for it: only a configured site ends the sign-in; the redirect is never loaded
    const struct
    {
        const char* sender;
        bool reported;
    } senders[] = {
        {"https://id.example.com/login-actions/authenticate?x=1", true},
        {"https://ID.example.com:443/", true},
        {"https://bank.example/index.html", true},
        {"https://evil.test/", false},
        {"https://id.example.com:8443/", false},
        {"http://id.example.com/", false},
        {"https://login.id.example.com/", false},
        {"https://id.example.com.evil.test/", false},
        {"", false}, // nothing on screen yet
    };
    for (const auto& c : senders) {
        SCOPED_TRACE(c.sender);
        redirects.clear();
        EXPECT_FALSE(page.allowNavigation(QUrl("https://id.example.com/OpenIdRedirectUri#access_token=a&code=b"), true,
                                          QUrl(c.sender)));
        EXPECT_EQ(redirects.size(), c.reported ? 1 : 0);
    }
}

// Two loopback servers: the configured origin (sign-in page, dashboard) and a foreign one.
class LoopbackSites
{
public:
    LoopbackSites()
    {
        const auto page = [](const std::string& body, const std::string& more = "") {
            return "<!doctype html><html><body><p>" + body + "</p>" + more + "<script>"
                   "function go(){ window.appHandlers.callHandler('logout').then(function(a){"
                   "document.title = 'answered ' + JSON.stringify(a); }); }"
                   "if (window.appHandlers) go(); else window.addEventListener('appHandlersReady', go);"
                   "</script></body></html>";
        };
        trusted.Get("/login", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page("sign in"), "text/html");
        });
        // never kept by the engine, so every visit asks the server (which may be "down")
        trusted.Get("/index.html", [this](const httplib::Request&, httplib::Response& response) {
            ++dashboardVisits;
            while (dashboardHeld)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_header("Cache-Control", "no-store");
            if (dashboardDown) {
                response.status = 503;
                if (dashboardDownWithPage)
                    response.set_content("<!doctype html><title>maintenance</title><p>back soon</p>", "text/html");
                return;
            }
            response.set_content("<!doctype html><title>dashboard</title><p>dashboard</p>", "text/html");
        });
        // a form of the dashboard sent to the dashboard's own address: the bank refuses it
        // with a page of its own
        trusted.Post("/index.html", [this](const httplib::Request&, httplib::Response& response) {
            ++posts;
            response.status = 401;
            response.set_content("<!doctype html><title>refused by the bank</title>", "text/html");
        });
        // a form's answer that sends the browser on to its result page ("?next=")
        trusted.Post("/prg", [this](const httplib::Request& request, httplib::Response& response) {
            ++posts;
            response.set_redirect(request.get_param_value("next"), 303);
        });
        // an HTTP error: "?code=413" without a body, for which the engine has a page of its
        // own, or with "&body=1" the server's own page; a POST to it answers the same
        const auto status = [this](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "GET")
                ++statusVisits;
            response.status = std::stoi(request.get_param_value("code"));
            if (request.has_param("body"))
                response.set_content("<!doctype html><title>the server's own page</title>", "text/html");
        };
        trusted.Get("/status", status);
        trusted.Post("/status", status);
        // A hop of a redirect chain: "?code=" is the redirect's status, "?to=" where it leads; a
        // POST to it is counted with the forms' posts.
        const auto hop = [this](const httplib::Request& request, httplib::Response& response) {
            if (request.method == "POST")
                ++posts;
            response.set_redirect(request.get_param_value("to"), std::stoi(request.get_param_value("code")));
        };
        trusted.Get("/hop", hop);
        trusted.Post("/hop", hop);
        // A form's result page, asked for with a GET, or with the form's POST where a redirect
        // kept it (307, 308): "?code=" makes it an HTTP error without a page.
        const auto result = [this](const httplib::Request& request, httplib::Response& response) {
            ++(request.method == "POST" ? resultPosts : resultGets);
            if (request.has_param("code")) {
                response.status = std::stoi(request.get_param_value("code"));
                return;
            }
            response.set_content("<!doctype html><title>/result</title><p>result</p>", "text/html");
        };
        trusted.Get("/result", result);
        trusted.Post("/result", result);
        trusted.set_payload_max_length(64 * 1024); // a bigger form gets 413 without a body
        trusted.Get("/speaks", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>speaks</title><script>console.warn('the page speaks');</script>",
                                 "text/html");
        });
        trusted.Get("/help", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>/help</title><input id='field'>", "text/html");
        });
        // Two forms, the identity server's sign-in and the dashboard's change PIN, each posted
        // to its own address or, with "?to=", to another. Every POST is counted, and answered
        // with `postStatus`: with the server's own page when `postAnswersPage`.
        for (const char* path : {"/signin", "/pin"}) {
            trusted.Get(path, [this, path](const httplib::Request& request, httplib::Response& response) {
                if (std::string_view(path) == "/pin")
                    ++pinVisits;
                std::this_thread::sleep_for(std::chrono::milliseconds(formDelayMs));
                response.set_header("Cache-Control", "no-store");
                // "?big=1": the field has the keyboard at once, and the form's button fills the page
                const bool big = request.has_param("big");
                response.set_content(std::string("<!doctype html><title>") + path + "</title><form method=post>"
                                         + (big ? "<input id='field' name=pin autofocus>"
                                                  "<button style='position:fixed;inset:0'>Sign in</button>"
                                                : "<input id='field' name=pin>")
                                         + "</form>"
                                         // "?img=": a picture, whose coming ends the page's load
                                         + (request.has_param("img") ? "<img src='" + request.get_param_value("img") + "'>"
                                                                     : std::string())
                                         + "<script>"
                                           "const to = new URLSearchParams(location.search).get('to');"
                                           "if (to) document.forms[0].action = to;</script>",
                                     "text/html");
            });
            trusted.Post(path, [this](const httplib::Request&, httplib::Response& response) {
                ++posts;
                response.status = postStatus;
                if (postAnswersPage)
                    response.set_content("<!doctype html><title>Wrong PIN: 4 tries left</title>", "text/html");
            });
        }
        foreign.Get("/ad", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page("another site"), "text/html");
        });
        // Another site's page whose load never ends: its picture ("?img=") never comes. Its
        // scripts run all the same, and once it shows it goes on to "?to=", if given.
        foreign.Get("/slow", [page](const httplib::Request& request, httplib::Response& response) {
            std::string more = "<img src='" + request.get_param_value("img") + "'>";
            if (request.has_param("to"))
                more += "<script>setTimeout(function () { location.href = "
                        + nlohmann::json(request.get_param_value("to")).dump() + "; }, 0);</script>";
            response.set_content(page("another site, still loading", more), "text/html");
        });
        // a page of the configured site that is answered only once `held` is let go
        trusted.Get("/held", [this, page](const httplib::Request&, httplib::Response& response) {
            ++heldVisits;
            while (held)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_header("Cache-Control", "no-store");
            response.set_content(page("held"), "text/html");
        });
        // On both sites: a server redirect to "to", and a page that goes there by script. The
        // foreign site's "/then" goes to "first", and half a second later to "second".
        for (httplib::Server* site : {&trusted, &foreign}) {
            const auto bounce = [](const httplib::Request& request, httplib::Response& response) {
                response.set_redirect(request.get_param_value("to"), 302);
            };
            site->Get("/bounce", bounce);
            site->Post("/bounce", bounce);
            // a redirect to itself, without end
            site->Get("/loop", [](const httplib::Request&, httplib::Response& response) {
                response.set_redirect("/loop", 302);
            });
            // A link to "?to=" that fills the page and sends the whole window there (from a
            // frame too); a click on it is counted.
            site->Get("/link", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("<!doctype html><title>link</title><a target=_top href='"
                                         + request.get_param_value("to")
                                         + "' onclick=\"navigator.sendBeacon('/clicked')\" style='position:fixed;inset:0'>go</a>",
                                     "text/html");
            });
            site->Post("/clicked", [this](const httplib::Request&, httplib::Response&) { ++linkClicks; });
            site->Get("/go", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!doctype html><script>"
                                     "location.href = new URLSearchParams(location.search).get('to');"
                                     "</script>",
                                     "text/html");
            });
        }
        trusted.Get("/form", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><form method=post action=/post><input type=hidden name=to></form>"
                                 "<script>const form = document.forms[0];"
                                 "form.to.value = new URLSearchParams(location.search).get('to'); form.submit();"
                                 "</script>",
                                 "text/html");
        });
        trusted.Post("/post", [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(request.get_param_value("to"), 302);
        });
        // a form posted to its own address, whose answer comes only once `postHeld` is let go:
        // a redirect to "?to="
        trusted.Get("/heldpost", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>/heldpost</title><form method=post><input name=pin></form>",
                                 "text/html");
        });
        trusted.Post("/heldpost", [this](const httplib::Request& request, httplib::Response& response) {
            ++heldPosts;
            while (postHeld)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_redirect(request.get_param_value("to"), 302);
        });
        // A configured page whose form is posted to "/ownpost" (its own address, where it stands
        // there); the answer, at that address, is the configured page again, holding another
        // site's sandboxed frame that sends the whole window to "?to=" while the answer is parsed.
        trusted.Get("/ownpost", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>/ownpost</title><form method=post><input name=pin></form>"
                                 "<script>document.forms[0].action = location.pathname + location.search;</script>",
                                 "text/html");
        });
        trusted.Post("/ownpost", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            const std::string to = QUrl::toPercentEncoding(QString::fromStdString(request.get_param_value("to"))).toStdString();
            response.set_content("<!doctype html><title>answer</title>"
                                 "<iframe sandbox='allow-scripts allow-top-navigation' srcdoc=\"<script>"
                                 "top.location.href = decodeURIComponent('" + to + "');</script>\"></iframe>",
                                 "text/html");
        });
        // The identity server's sign-in page, whose form is posted to its own address ("/formpost"),
        // and the answer there: its page that sends its own form to "?to=" while it is parsed (the
        // redirect address, with the code as the form's field).
        trusted.Get("/formpost", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>/formpost</title><form method=post><input name=pin></form>"
                                 "<script>document.forms[0].action = location.pathname + location.search;</script>",
                                 "text/html");
        });
        trusted.Post("/formpost", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content("<!doctype html><title>signing in</title><form method=post action='"
                                     + request.get_param_value("to")
                                     + "'><input type=hidden name=code value=good></form>"
                                       "<script>document.forms[0].submit();</script>",
                                 "text/html");
        });
        // answers that bring no page: no content, and a file to download
        const auto noContent = [](const httplib::Request&, httplib::Response& response) { response.status = 204; };
        trusted.Get("/nocontent", noContent);
        trusted.Post("/nocontent", noContent);
        trusted.Get("/download", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Disposition", "attachment; filename=codes.txt");
            response.set_content("codes", "application/octet-stream");
        });
        foreign.Get("/then", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><script>const q = new URLSearchParams(location.search);"
                                 "location.href = q.get('first');"
                                 "setTimeout(function () { location.href = q.get('second'); }, 500);"
                                 "</script>",
                                 "text/html");
        });
        // On both sites: a page whose script, once it has loaded, opens each box a script has:
        // an alert, a confirm twice, a prompt, then an alert that tells the answers it got; and
        // last a sandboxed frame of its own, whose origin names no site, alerts.
        for (httplib::Server* site : {&trusted, &foreign}) {
            site->Get("/dialogs", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!doctype html><title>dialogs</title><script>"
                                     "addEventListener('load', function () { setTimeout(function () {"
                                     " alert('<b>Note</b> & more\\nsecond line');"
                                     " const yes = confirm('Go on?'); const no = confirm('Go on?');"
                                     " const name = prompt('Your <i>name</i>?', '<i>default</i>');"
                                     " alert('answers ' + JSON.stringify([yes, no, name]));"
                                     " const frame = document.createElement('iframe');"
                                     " frame.sandbox = 'allow-scripts allow-modals';"
                                     " frame.srcdoc = '<script>alert(\"sandboxed\")<\\/script>';"
                                     " document.body.appendChild(frame);"
                                     "}, 0); });</script>",
                                     "text/html");
            });
        }
        // On both sites: a page that a button fills (a press on it is counted with the links'
        // clicks), whose script runs "?js=" after "?ms=" milliseconds (none: as it is parsed); with
        // "?img=" a picture of that address, whose coming ends the page's load, and with "?frame=" a
        // frame of that address.
        for (httplib::Server* site : {&trusted, &foreign}) {
            site->Get("/ran", [this](const httplib::Request&, httplib::Response& response) {
                ++scriptsRan;
                response.status = 204;
            });
            site->Get("/box", [](const httplib::Request& request, httplib::Response& response) {
                response.set_header("Cache-Control", "no-store");
                std::string page = "<!doctype html><title>box</title><body><button autofocus style='position:fixed;inset:0'"
                                   " onclick=\"fetch('/clicked', {method: 'POST'})\">page</button>";
                if (request.has_param("frame"))
                    page += "<iframe src='" + request.get_param_value("frame") + "'></iframe>";
                const std::string js = request.get_param_value("js");
                page += request.has_param("ms")
                    ? "<script>setTimeout(function () { " + js + " }, " + request.get_param_value("ms") + ");</script>"
                    : "<script>" + js + "</script>";
                if (request.has_param("img"))
                    page += "<img src='" + request.get_param_value("img") + "'>";
                response.set_content(page + "</body>", "text/html");
            });
        }
        // a page of the configured site that another site's frame ("?src=") fills
        trusted.Get("/framed", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<!doctype html><title>framed</title><iframe src='" + request.get_param_value("src")
                                     + "' style='position:fixed;inset:0;width:100%;height:100%;border:0'></iframe>",
                                 "text/html");
        });
        // Every request of the redirect address, in any spelling the server reads as its path.
        trusted.Get(R"(/.*[Oo][Pp][Ee][Nn][Ii][Dd][Rr][Ee][Dd][Ii][Rr][Ee][Cc][Tt][Uu][Rr][Ii].*)", [this](const httplib::Request&, httplib::Response& response) {
            ++redirectRequests;
            response.set_content("<!doctype html><title>the redirect address loaded</title>", "text/html");
        });
        // A page that tries to go somewhere by each way a document has, each to an address of
        // its own: "parse" a script while the page is parsed, "form" a form ("formMethod" post
        // or get) the page's script sends while the page is parsed, "meta" a meta refresh after
        // "metaDelay" seconds, "frame" a sandboxed frame (allowed to navigate the whole window),
        // "link" a link the page clicks once it has loaded, "onload" a script once it has loaded;
        // and half a second after it has loaded, "later" by the way "laterBy" names: "meta",
        // "frame" or "script". An engine that refuses a navigation the page started while it is
        // parsed stops the page's load, and a new navigation takes the place of a meta refresh
        // still to come: a second try comes from the loaded page.
        for (httplib::Server* site : {&trusted, &foreign}) {
            site->Get("/tries", [](const httplib::Request& request, httplib::Response& response) {
                const auto literal = [&](const char* name) {
                    return nlohmann::json(request.get_param_value(name)).dump();
                };
                // a sandboxed frame whose script, while its page is parsed, sends the whole window on
                const auto frame = [](const std::string& to) {
                    return "<iframe sandbox='allow-scripts allow-top-navigation' srcdoc=\"<script>top.location.href = "
                           "decodeURIComponent('"
                        + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString() + "');</script>\"></iframe>";
                };
                std::string page = "<!doctype html><html><head><title>tries</title>";
                // "mark": a timer the page set before its tries says that its scripts go on
                if (request.has_param("mark"))
                    page += "<script>setTimeout(function () { document.documentElement.dataset.timer = 'ran'; }, 100);"
                            "</script>";
                if (request.has_param("meta"))
                    page += "<meta http-equiv=refresh content='" + request.get_param_value("metaDelay") + ";url="
                            + request.get_param_value("meta") + "'>";
                page += "</head><body>";
                if (request.has_param("parse"))
                    page += "<script>location.href = " + literal("parse") + ";</script>";
                if (request.has_param("form"))
                    page += "<form method=" + request.get_param_value("formMethod") + " action='"
                            + request.get_param_value("form")
                            + "'><input type=hidden name=x value=1></form><script>document.forms[0].submit();</script>";
                if (request.has_param("frame"))
                    page += frame(request.get_param_value("frame"));
                if (request.has_param("link"))
                    page += "<a id=link href='" + request.get_param_value("link")
                            + "'>go</a><script>addEventListener('load', function () {"
                              " document.getElementById('link').click(); });</script>";
                if (request.has_param("onload"))
                    page += "<script>addEventListener('load', function () { location.href = " + literal("onload")
                            + "; });</script>";
                if (request.has_param("later")) {
                    const std::string by = request.get_param_value("laterBy");
                    std::string then;
                    if (by == "meta")
                        then = "var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                               " m.content = '0;url=' + " + literal("later") + "; document.head.appendChild(m);";
                    else if (by == "frame")
                        then = "document.body.insertAdjacentHTML('beforeend', " + nlohmann::json(frame(request.get_param_value("later"))).dump() + ");";
                    else
                        then = "location.href = " + literal("later") + ";";
                    page += "<script>addEventListener('load', function () { setTimeout(function () { " + then
                            + " }, 500); });</script>";
                }
                // and its last script that it was parsed to its end
                if (request.has_param("mark"))
                    page += "<script>document.title = 'parsed to the end';</script>";
                response.set_content(page + "</body></html>", "text/html");
            });
            site->Get("/script", [](const httplib::Request& request, httplib::Response& response) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.get_param_value("wait"))));
                response.set_content("", "text/javascript");
            });
        }
        // Another site's page whose load never ends (its picture "?img=" never comes): half a
        // second after it shows it steps back in the history, and 300 ms later sends the window
        // to "?to=" by script, or with "?by=meta" by a meta refresh.
        foreign.Get("/back", [](const httplib::Request& request, httplib::Response& response) {
            const std::string to = nlohmann::json(request.get_param_value("to")).dump();
            const std::string then = request.get_param_value("by") == "meta"
                ? "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=' + " + to
                    + "; document.head.appendChild(m);"
                : "location.href = " + to + ";";
            response.set_content("<!doctype html><html><head><title>back</title></head><body><img src='"
                                     + request.get_param_value("img")
                                     + "'><script>setTimeout(function () { history.back(); setTimeout(function () { " + then
                                     + " }, 300); }, 500);</script></body></html>",
                                 "text/html");
        });
        // A sign-in page whose server keeps a session: the first visit shows the page, every
        // later one (the session exists) redirects to "?to=".
        trusted.Get("/session", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            if (sessionVisits++ > 0) {
                response.set_redirect(request.get_param_value("to"), 302);
                return;
            }
            response.set_content("<!doctype html><title>session</title><p>sign in</p>", "text/html");
        });
        // Another site's page (an identity provider the bank signs in through) that posts its
        // answer to the bank's "?action=" with "to" as the form's field.
        foreign.Get("/postback", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("<!doctype html><form method=post action='" + request.get_param_value("action")
                                     + "'><input type=hidden name=to></form><script>const form = document.forms[0];"
                                       "form.to.value = new URLSearchParams(location.search).get('to'); form.submit();</script>",
                                 "text/html");
        });
        trustedPort = trusted.bind_to_any_port("127.0.0.1");
        foreignPort = foreign.bind_to_any_port("127.0.0.1");
        threads.emplace_back([this] { trusted.listen_after_bind(); });
        threads.emplace_back([this] { foreign.listen_after_bind(); });
    }
    ~LoopbackSites()
    {
        held = false;
        postHeld = false;
        dashboardHeld = false;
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

    // The same sites by name: the configured site and the bank's redirect address are on
    // "id.bank.example", the other site on "other.example".
    std::string trustedNamed(const std::string& path) const
    {
        return "http://id.bank.example:" + std::to_string(trustedPort) + path;
    }
    std::string foreignNamed(const std::string& path) const
    {
        return "http://other.example:" + std::to_string(foreignPort) + path;
    }

    httplib::Server trusted;
    httplib::Server foreign;
    std::atomic<int> redirectRequests{0}; // of the redirect address's path, in any spelling
    std::atomic<int> sessionVisits{0};    // of "/session"
    std::atomic<bool> dashboardDown{false};
    std::atomic<bool> dashboardDownWithPage{false}; // its 503 comes with the bank's page
    std::atomic<int> dashboardVisits{0};
    std::atomic<int> statusVisits{0}; // GETs of "/status"
    std::atomic<int> posts{0};
    std::atomic<int> resultPosts{0}; // POSTs of "/result"
    std::atomic<int> resultGets{0};
    std::atomic<int> postStatus{500};
    std::atomic<bool> postAnswersPage{false};
    std::atomic<int> formDelayMs{0}; // before the server answers for a form's page
    std::atomic<bool> held{false};   // "/held" waits for its answer
    std::atomic<int> heldVisits{0};  // of "/held"
    std::atomic<bool> postHeld{false}; // "/heldpost" waits for its answer
    std::atomic<int> heldPosts{0};     // of "/heldpost"
    std::atomic<int> linkClicks{0}; // on "/link", of either site
    std::atomic<int> scriptsRan{0}; // GETs of "/ran", of either site: a page's script says it runs
    std::atomic<bool> dashboardHeld{false}; // the dashboard's page, once asked for, waits for its answer
    std::atomic<int> pinVisits{0};          // of the change-PIN page "/pin"
    int trustedPort = 0;
    int foreignPort = 0;
    std::vector<std::thread> threads;
};

QString withParameter(const std::string& address, const char* name, const std::string& value)
{
    return QString::fromStdString(address) + "?" + name + "=" + QUrl::toPercentEncoding(QString::fromStdString(value));
}

// The address of a site's "/box" page ("base" is the site's "/box") with the given parameters.
QUrl boxPage(const std::string& base, std::initializer_list<std::pair<const char*, std::string>> parameters)
{
    QString query;
    for (const auto& [name, value] : parameters)
        query += (query.isEmpty() ? "" : "&") + QString::fromLatin1(name) + "="
                 + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value)));
    return QUrl(QString::fromStdString(base) + "?" + query);
}

// Keeps the path of every load the engine says has started on the page, in `started`.
void recordStarts(WebviewFlowPage& page, QStringList& started)
{
    QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged, &page, [&started](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            started << info.url().path();
    });
}

// A page's script that first tells its server that it runs (a request of "/ran", counted in
// `scriptsRan`), then runs `script`: the test waits for a script that never ends to have begun,
// however long a busy machine takes to get there, and asks the document only then.
std::string sayingItRuns(const std::string& script)
{
    return "var ran = new XMLHttpRequest(); ran.open('GET', '/ran', false); ran.send(); " + script;
}

// A navigation to the redirect address ends the sign-in only when the configured site asks for
// it: its page on screen (a script, a form) or its server's redirect. Another site's page cannot
// sign the user in with a token and code of its choosing, neither by script nor through its
// own server's redirect; its attempt is dropped, and the trusted site's later redirect is the
// only one reported.
TEST(FlowWebPage, ReportsOnlyTheRedirectsTheConfiguredSiteAsksFor)
{
    LoopbackSites sites;
    const std::string redirectUri = sites.trustedUrl("/OpenIdRedirectUri");
    const auto redirect = [&](const char* code) { return redirectUri + "#access_token=t&code=" + code; };
    const auto trustedScript = withParameter(sites.trustedUrl("/go"), "to", redirect("good")).toStdString();
    const struct
    {
        const char* name;
        QString start;
    } cases[] = {
        {"the trusted server's answer to its form", withParameter(sites.trustedUrl("/form"), "to", redirect("good"))},
        {"the trusted server's redirect", withParameter(sites.trustedUrl("/bounce"), "to", redirect("good"))},
        {"the trusted page's script", QString::fromStdString(trustedScript)},
        {"a foreign page's script, then the trusted page's",
         withParameter(sites.foreignUrl("/then"), "first", redirect("evil")) + "&second="
             + QUrl::toPercentEncoding(QString::fromStdString(trustedScript))},
        {"a foreign server's redirect, then the trusted page's",
         withParameter(sites.foreignUrl("/then"), "first",
                       withParameter(sites.foreignUrl("/bounce"), "to", redirect("evil")).toStdString())
             + "&second=" + QUrl::toPercentEncoding(QString::fromStdString(trustedScript))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWebEngineProfile profile;
        FlowWebPage page(&profile, QString::fromStdString(redirectUri), CertificatePolicy(QString()),
                         web_address::OriginPolicy({sites.trustedUrl("/login")}));
        // as in the flow: the page's document hands on its own navigations to the redirect address
        WebEngineController controller(&page, {sites.trustedUrl("/login")});
        QSignalSpy redirects(&page, &FlowWebPage::iamRedirect);
        page.load(QUrl(c.start));
        const auto reported = [&](int i) { return redirects.at(i).at(0).toUrl().fragment().toStdString(); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < redirects.size(); ++i)
                    if (reported(i) == "access_token=t&code=good")
                        return true;
                return false;
            },
            kWaitLimit));
        EXPECT_EQ(redirects.size(), 1);
        EXPECT_EQ(reported(0), "access_token=t&code=good");
    }
}

// A script the flow runs may hand the page a secret (the one-time code): it runs only on a page
// of the configured site, never on another site's page that happens to be on screen.
TEST(WebEngineController, RunsScriptsOnlyOnTheConfiguredSitesPages)
{
    LoopbackSites sites;
    QWebEngineProfile profile;
    FlowWebPage page(&profile, QString::fromStdString(sites.trustedUrl("/OpenIdRedirectUri")),
                     CertificatePolicy(QString()), web_address::OriginPolicy({sites.trustedUrl("/login")}));
    WebEngineController controller(&page, {sites.trustedUrl("/login")});
    const auto titleAfter = [&](const std::string& address) {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(QString::fromStdString(address)));
        EXPECT_TRUE(finished.wait(kWaitLimit));
        controller.evaluateJavascript("document.title = 'given 123456';", [](bool) {});
        // scripts run in order: this one reads what the flow's script left
        std::optional<QString> title;
        page.runJavaScript(QStringLiteral("document.title"), [&](const QVariant& value) { title = value.toString(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return title.has_value(); }, kWaitLimit));
        return title.value_or(QString()).toStdString();
    };
    EXPECT_NE(titleAfter(sites.foreignUrl("/ad")), "given 123456");
    EXPECT_EQ(titleAfter(sites.trustedUrl("/index.html")), "given 123456");
}

// The flow's web page and its controller over the loopback sites, the first one configured.
// "logout" counts the calls it answers; a picture of the hanging site never comes.
struct BridgeRig
{
    BridgeRig()
        : page(&profile, QString::fromStdString(sites.trustedUrl("/OpenIdRedirectUri")), CertificatePolicy(QString()),
               web_address::OriginPolicy({sites.trustedUrl("/login")}))
        , controller(&page, {sites.trustedUrl("/login")})
    {
        controller.addJavaScriptHandler("logout", [this](const nlohmann::json&) {
            ++logouts;
            return nlohmann::json(nullptr);
        });
    }

    // The value of `expression` in the document that holds the main frame now.
    QVariant valueOf(const QString& expression)
    {
        std::optional<QVariant> value;
        page.runJavaScript(expression, [&](const QVariant& answer) { value = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit));
        return value.value_or(QVariant());
    }
    bool load(const std::string& address)
    {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(QString::fromStdString(address)));
        return finished.wait(kWaitLimit) && finished.at(0).at(0).toBool();
    }
    // Waits until the document of `port`'s site holds the main frame.
    bool shows(int port)
    {
        return QTest::qWaitFor([&] { return valueOf(QStringLiteral("location.port")).toInt() == port; }, kWaitLimit);
    }
    // The answer the document on screen gets when it calls "logout": "null", or "undefined"
    // for none.
    std::string answer()
    {
        page.runJavaScript(QStringLiteral("document.title = 'asking'; go();"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.title().startsWith("answered"); }, kWaitLimit));
        return page.title().mid(QStringLiteral("answered ").size()).toStdString();
    }
    // Whether the flow's script ran in the document on screen (and there, not elsewhere).
    bool scriptRuns()
    {
        std::optional<bool> ran;
        valueOf(QStringLiteral("delete document.documentElement.dataset.given"));
        controller.evaluateJavascript("document.documentElement.dataset.given = '123456';",
                                      [&](bool answer) { ran = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran.has_value(); }, kWaitLimit));
        const bool given = valueOf(QStringLiteral("document.documentElement.dataset.given")).toString() == "123456";
        EXPECT_EQ(ran.value_or(!given), given);
        return given;
    }
    std::string slowForeignPage(const std::string& more = "")
    {
        return withParameter(sites.foreignUrl("/slow"), "img", hanging.url("/picture.png")).toStdString() + more;
    }

    LoopbackSites sites;
    HangingSite hanging;
    QWebEngineProfile profile;
    FlowWebPage page;
    WebEngineController controller;
    int logouts = 0;
};

// Another site's page that shows while its load never ends runs its scripts all that time: it
// gets no answer and none of the flow's scripts, whatever the load before it left, be it a load
// of a configured page that was stopped, or the configured site's redirect that led there.
// Neither can its scripts reach the channel to the handlers.
TEST(WebEngineController, AnotherSitesPageStillLoadingIsNeverTakenForAConfiguredOne)
{
    const struct
    {
        const char* name;
        std::function<void(BridgeRig&)> reach;
    } cases[] = {
        {"a link after a stopped load",
         [](BridgeRig& rig) {
             rig.sites.held = true;
             rig.page.load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
             ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.isLoading(); }, kWaitLimit));
             rig.page.stopNavigation(false);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
             ASSERT_EQ(rig.page.shownUrl().path(), "/login");
             rig.page.runJavaScript(QStringLiteral("location.href = %1;")
                                        .arg(QString::fromStdString(nlohmann::json(rig.slowForeignPage()).dump())));
         }},
        {"the configured site's redirect",
         [](BridgeRig& rig) {
             rig.page.load(QUrl(withParameter(rig.sites.trustedUrl("/bounce"), "to", rig.slowForeignPage())));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
        ASSERT_EQ(rig.answer(), "null");
        c.reach(rig);
        ASSERT_TRUE(rig.shows(rig.sites.foreignPort));
        ASSERT_TRUE(rig.page.isLoading());
        const int logouts = rig.logouts;
        EXPECT_EQ(rig.answer(), "undefined");
        EXPECT_FALSE(rig.scriptRuns());
        EXPECT_EQ(rig.logouts, logouts);
        EXPECT_EQ(rig.valueOf(QStringLiteral("typeof qt")).toString(), "undefined");
        EXPECT_TRUE(rig.page.isLoading());
    }
}

// While a load the application started is on its way to a configured page (straight, through
// another site's redirect, or a step in the history), the engine names that page, but the page
// on screen is still another site's: its calls get no answer and the flow's scripts do not run
// in it. Once the configured page is there, it is answered.
TEST(WebEngineController, ALoadOnItsWayToAConfiguredPageLendsItsOriginToNoPage)
{
    const struct
    {
        const char* name;
        std::function<void(BridgeRig&)> start;
    } cases[] = {
        {"a load",
         [](BridgeRig& rig) { rig.page.load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held")))); }},
        {"a redirect chain through another site",
         [](BridgeRig& rig) {
             rig.page.load(QUrl(withParameter(
                 rig.sites.trustedUrl("/bounce"), "to",
                 withParameter(rig.sites.foreignUrl("/bounce"), "to", rig.sites.trustedUrl("/held")).toStdString())));
         }},
        {"a step in the history", [](BridgeRig& rig) { rig.page.triggerAction(QWebEnginePage::Back); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/held")));
        ASSERT_TRUE(rig.load(rig.sites.foreignUrl("/ad")));
        rig.sites.held = true;
        c.start(rig);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.isLoading(); }, kWaitLimit));
        ASSERT_TRUE(rig.shows(rig.sites.foreignPort));
        const int logouts = rig.logouts;
        EXPECT_EQ(rig.answer(), "undefined");
        EXPECT_FALSE(rig.scriptRuns());
        EXPECT_EQ(rig.logouts, logouts);

        rig.sites.held = false;
        ASSERT_TRUE(rig.shows(rig.sites.trustedPort));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
        EXPECT_EQ(rig.answer(), "null");
        EXPECT_TRUE(rig.scriptRuns());
        EXPECT_EQ(rig.logouts, logouts + 2); // once as the page loads, once when asked
    }
}

// What the handlers judge is the document itself: a configured page is still answered after a
// navigation within the document, and after its renderer was killed and the page loaded
// again; another site's page is refused there too.
TEST(WebEngineController, AConfiguredPageIsAnsweredAfterASameDocumentNavigationAndARendererRestart)
{
    BridgeRig rig;
    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
    rig.page.runJavaScript(QStringLiteral("history.pushState({}, '', '/elsewhere?x=1'); location.hash = 'part';"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.url().fragment() == "part"; }, kWaitLimit));
    EXPECT_EQ(rig.answer(), "null");
    EXPECT_TRUE(rig.scriptRuns());

    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
    const qint64 renderer = rig.page.renderProcessPid();
    ASSERT_GT(renderer, 0);
    QSignalSpy ended(&rig.page, &QWebEnginePage::renderProcessTerminated);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(kWaitLimit));
    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
    EXPECT_NE(rig.page.renderProcessPid(), renderer);
    EXPECT_EQ(rig.answer(), "null");
    EXPECT_TRUE(rig.scriptRuns());
    ASSERT_TRUE(rig.load(rig.sites.foreignUrl("/ad")));
    EXPECT_EQ(rig.answer(), "undefined");
    EXPECT_FALSE(rig.scriptRuns());
}

// The redirect address ends the sign-in only when a configured site asks for it. Another site's
// page that shows while its load never ends is still another site's page when it sends the web
// view there, by its script or by a click on its link, whatever address the web view keeps for
// the page on screen: the configured page's after a stopped load, or a configured page's while
// the application's own load of it is on its way. A configured page asking next is the only one
// reported.
TEST(FlowWebPage, AnotherSitesPageStillLoadingCannotEndTheSignIn)
{
    const auto stopped = [](BridgeRig& rig) {
        rig.sites.held = true;
        rig.page.load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.isLoading(); }, kWaitLimit));
        rig.page.stopNavigation(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
        ASSERT_EQ(rig.page.shownUrl().path(), "/login");
    };
    const auto link = [](BridgeRig& rig) {
        rig.page.runJavaScript(QStringLiteral("location.href = %1;")
                                   .arg(QString::fromStdString(nlohmann::json(rig.slowForeignPage()).dump())));
        ASSERT_TRUE(rig.shows(rig.sites.foreignPort));
    };
    const auto loadingConfigured = [](BridgeRig& rig) {
        rig.sites.held = true;
        rig.page.load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.requestedUrl().path() == "/held"; }, kWaitLimit));
    };
    const char* const script = "location.href = %1;";
    const char* const click = "var a = document.createElement('a'); a.href = %1; document.body.appendChild(a); a.click();";
    const struct
    {
        const char* name;
        std::vector<std::function<void(BridgeRig&)>> steps;
        const char* go; // what the page on screen does, with the address in %1
    } cases[] = {
        {"after a stop, a click on its link", {stopped, link}, click},
        {"after a stop, its script", {stopped, link}, script},
        {"while a configured page's load is on its way, its script", {link, loadingConfigured}, script},
        {"while a configured page's load is on its way, a click on its link", {link, loadingConfigured}, click},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        QSignalSpy redirects(&rig.page, &FlowWebPage::iamRedirect);
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
        for (const auto& step : c.steps) {
            step(rig);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        ASSERT_TRUE(rig.page.isLoading());
        ASSERT_EQ(rig.valueOf(QStringLiteral("location.port")).toInt(), rig.sites.foreignPort);
        const std::string redirect = rig.sites.trustedUrl("/OpenIdRedirectUri");
        rig.valueOf(QString::fromLatin1(c.go).arg(QString::fromStdString(nlohmann::json(redirect + "#code=evil").dump())));
        EXPECT_FALSE(redirects.wait(kQuietWindow)); // the navigation has started: it is judged at once

        rig.sites.held = false;
        rig.page.load(withParameter(rig.sites.trustedUrl("/go"), "to", redirect + "#code=good"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !redirects.isEmpty(); }, kWaitLimit));
        EXPECT_EQ(redirects.at(0).at(0).toUrl().fragment(), "code=good");
    }
}

// The engine names no document that sends the window to the redirect address from a frame: a
// clicked frame of another site's advert in a configured page that sends the whole window there
// ends nothing. A click on the configured page's own link there is reported.
TEST(FlowWebPage, AnotherSitesFrameCannotEndTheSignIn)
{
    BridgeRig rig;
    QWebEngineView view;
    view.setPage(&rig.page);
    view.resize(400, 300);
    view.show();
    QSignalSpy redirects(&rig.page, &FlowWebPage::iamRedirect);
    const std::string redirect = rig.sites.trustedUrl("/OpenIdRedirectUri");
    const auto clickLink = [&] {
        const int clicks = rig.sites.linkClicks;
        QWidget* in = view.focusProxy() ? view.focusProxy() : &view;
        // the first clicks may come before the view takes them; one it took is counted within the
        // quiet window, so no click is sent twice
        return QTest::qWaitFor(
            [&] {
                QTest::mouseClick(in, Qt::LeftButton, {}, QPoint(200, 150));
                return QTest::qWaitFor([&] { return rig.sites.linkClicks > clicks; }, kQuietWindow);
            },
            kWaitLimit);
    };
    const std::string advert = withParameter(rig.sites.foreignUrl("/link"), "to", redirect + "#code=evil").toStdString();
    ASSERT_TRUE(rig.load(withParameter(rig.sites.trustedUrl("/framed"), "src", advert).toStdString()));
    ASSERT_TRUE(clickLink());
    EXPECT_FALSE(redirects.wait(kQuietWindow));

    ASSERT_TRUE(rig.load(withParameter(rig.sites.trustedUrl("/link"), "to", redirect + "#code=good").toStdString()));
    ASSERT_TRUE(clickLink());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !redirects.isEmpty(); }, kWaitLimit));
    EXPECT_EQ(redirects.size(), 1);
    EXPECT_EQ(redirects.at(0).at(0).toUrl().fragment(), "code=good");
    view.setPage(nullptr);
}

std::string withPort(std::string text, int port)
{
    for (std::size_t at; (at = text.find("{port}")) != std::string::npos;)
        text.replace(at, 6, std::to_string(port));
    return text;
}

// The flow's web page and its controller over the loopback sites by name: the configured site
// and the bank's redirect address on "id.bank.example" (or the redirect address given, where
// "{port}" stands for the configured site's port).
struct NamedRig
{
    // `alsoConfigured`: the other site's named pages are configured too
    explicit NamedRig(const char* redirect = "http://id.bank.example:{port}/OpenIdRedirectUri",
                      bool alsoConfigured = false)
        : redirectUri(withPort(redirect, sites.trustedPort))
        , configured(alsoConfigured ? std::vector<std::string>{sites.trustedNamed("/login"), sites.foreignNamed("/")}
                                    : std::vector<std::string>{sites.trustedNamed("/login")})
        , page(&profile, QString::fromStdString(redirectUri), CertificatePolicy(QString()),
               web_address::OriginPolicy(configured))
        , controller(&page, configured)
        , redirects(&page, &FlowWebPage::iamRedirect)
    {
    }
    bool load(const QString& address)
    {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(address));
        return finished.wait(kWaitLimit) && finished.at(0).at(0).toBool();
    }
    QString valueOf(const QString& expression)
    {
        std::optional<QVariant> value;
        page.runJavaScript(expression, [&](const QVariant& answer) { value = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit));
        return value.value_or(QVariant()).toString();
    }
    std::string reported(int i) const { return redirects.at(i).at(0).toUrl().fragment().toStdString(); }

    LoopbackSites sites;
    std::string redirectUri;
    std::vector<std::string> configured;
    QWebEngineProfile profile;
    FlowWebPage page;
    WebEngineController controller;
    QSignalSpy redirects;
};

// The redirect address has one definition: the configured page's document and the web page take
// the same spellings for it, however the address is written. Where both take it for the redirect
// address, the page's navigation there is stopped and reported as the configured page's word,
// and the address is never asked for; where neither does, the navigation goes on to the server.
// The web page's check (isRedirectAddress) says the same of the address as written.
TEST(WebEngineController, TheDocumentAndThePageTakeTheSameSpellingsForTheRedirectAddress)
{
    const char* const configured = "http://id.bank.example:{port}/OpenIdRedirectUri";
    const struct
    {
        const char* name;
        const char* redirect; // as configured
        const char* written;  // as the page writes it
        bool isRedirect;
    } cases[] = {
        {"as configured", configured, "http://id.bank.example:{port}/OpenIdRedirectUri", true},
        {"the host's closing dot", configured, "http://id.bank.example.:{port}/OpenIdRedirectUri", true},
        {"the host in capitals", configured, "http://ID.Bank.EXAMPLE.:{port}/OpenIdRedirectUri", true},
        {"the port with a leading zero", configured, "http://id.bank.example:0{port}/OpenIdRedirectUri", true},
        {"the default port written", "http://id.bank.example/OpenIdRedirectUri",
         "http://id.bank.example.:80/OpenIdRedirectUri", true},
        {"the default port left out", "http://id.bank.example:80/OpenIdRedirectUri",
         "http://id.bank.example/OpenIdRedirectUri", true},
        {"escaped letters in the path", configured, "http://id.bank.example.:{port}/%4fpen%49dRedirectUri", true},
        {"dot segments", configured, "http://id.bank.example:{port}/x/../OpenIdRedirectUri", true},
        {"escaped dot segments", configured, "http://id.bank.example.:{port}/x/%2e%2E/OpenIdRedirectUri", true},
        {"user information", configured, "http://user:secret@id.bank.example.:{port}/OpenIdRedirectUri", true},
        {"an escaped host", configured, "http://id%2Ebank.example:{port}/OpenIdRedirectUri", true},
        {"an IPv4 address in hexadecimal", "http://127.0.0.1:{port}/OpenIdRedirectUri",
         "http://0x7f.1:{port}/OpenIdRedirectUri", true},
        {"an IPv4 address as one number", "http://127.0.0.1:{port}/OpenIdRedirectUri",
         "http://2130706433:{port}/OpenIdRedirectUri", true},
        {"a closing slash", configured, "http://id.bank.example.:{port}/OpenIdRedirectUri/", false},
        {"the path in small letters", configured, "http://id.bank.example.:{port}/openidredirecturi", false},
        {"an escaped slash", configured, "http://id.bank.example.:{port}/OpenIdRedirectUri%2F", false},
        {"two slashes", configured, "http://id.bank.example:{port}//OpenIdRedirectUri", false},
        {"the scheme in capitals", configured, "HTTP://id.bank.example.:{port}/OpenIdRedirectUri", true},
        {"an empty query", configured, "http://id.bank.example.:{port}/OpenIdRedirectUri?", true},
        {"a query", configured, "http://id.bank.example.:{port}/OpenIdRedirectUri?x=1", true},
        {"a parameter after the path", configured, "http://id.bank.example.:{port}/OpenIdRedirectUri;x", false},
        {"the path in escapes of capitals", configured, "http://id.bank.example.:{port}/%4F%70%65%6E%49%64%52%65%64%69%72%65%63%74%55%72%69", true},
        {"an escaped closing dot", configured, "http://id.bank.example%2E:{port}/OpenIdRedirectUri", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig(c.redirect);
        const std::string& redirect = rig.redirectUri;
        const std::string written = withPort(c.written, rig.sites.trustedPort);
        EXPECT_EQ(isRedirectAddress(written, redirect), c.isRedirect);
        EXPECT_EQ(isRedirectAddress(QUrl(QString::fromStdString(written)).toString(QUrl::FullyEncoded).toStdString(),
                                    redirect),
                  c.isRedirect);

        ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
        rig.page.runJavaScript(QStringLiteral("location.href = %1;")
                                   .arg(QString::fromStdString(nlohmann::json(written + "#access_token=t&code=c").dump())));
        if (c.isRedirect) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
            QTest::qWait(300);
            EXPECT_EQ(rig.redirects.size(), 1);
            EXPECT_EQ(rig.reported(0), "access_token=t&code=c");
            EXPECT_EQ(rig.sites.redirectRequests, 0);
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.redirectRequests == 1; }, kWaitLimit));
            EXPECT_TRUE(rig.redirects.isEmpty());
        }
    }
}

// A page without the application's checks, to ask the engine what it makes of an address: its
// own first page is the only navigation it lets through, and it keeps the address Qt hands it
// for every other (what FlowWebPage is handed for the same navigation).
class EngineWriting final : public QWebEnginePage
{
public:
    explicit EngineWriting(QWebEngineProfile* profile)
        : QWebEnginePage(profile)
    {
        QSignalSpy finished(this, &QWebEnginePage::loadFinished);
        setHtml(QString(), QUrl(QStringLiteral("http://engine.example/")));
        EXPECT_TRUE(finished.wait(kWaitLimit));
    }
    // new URL(address).pathname in the page
    QString pathname(const std::string& address)
    {
        std::optional<QVariant> value;
        runJavaScript(QStringLiteral("new URL(%1).pathname").arg(QString::fromStdString(nlohmann::json(address).dump())),
                      [&](const QVariant& answer) { value = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit));
        return value.value_or(QVariant()).toString();
    }
    // whether the engine lets the page go to the address at all: it refuses one it cannot open
    bool opens(const std::string& address)
    {
        std::optional<QVariant> value;
        runJavaScript(QStringLiteral("(function () { try { location.href = %1; return true; } catch (e) { return false; } })()")
                          .arg(QString::fromStdString(nlohmann::json(address).dump())),
                      [&](const QVariant& answer) { value = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit));
        return value.value_or(QVariant()).toBool();
    }
    // what acceptNavigationRequest is handed when the page goes to the address
    QUrl handed(const std::string& address)
    {
        m_handed.reset();
        runJavaScript(QStringLiteral("location.href = %1;").arg(QString::fromStdString(nlohmann::json(address).dump())));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_handed.has_value(); }, kWaitLimit)) << address;
        return m_handed.value_or(QUrl());
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (url.host() == QStringLiteral("engine.example"))
            return true;
        m_handed = url;
        return false;
    }

private:
    std::optional<QUrl> m_handed;
};

// The redirect address's path is read by one rule wherever it is read, and that rule is the
// engine's: for every printable ASCII character, raw and escaped (in both letter cases), for a
// "%" that starts no escape beside escapes (Qt then escapes each "%" of the path it hands on),
// and for one that an escape decoded after it would make start one (the engine escapes it), the
// application's reading of the text as written is the path Qt hands the page for it, which the
// page's check reads as it stands; a path holding a NUL, raw or escaped, the engine refuses to go
// to, and the application takes for no address to open. Each spelling of a family is configured
// as the redirect address in turn (of the nested family, its first spelling only; the other
// measured spellings are not driven) and every spelling of the family is written by the
// configured page: the document's check and the page's then agree with the page's check of the
// text as written (both "redirect": reported once and never asked for; both "not": the request
// reaches the server), and a spelling written as configured is the redirect address.
TEST(WebEngineController, TheDocumentAndThePageReadEveryCharacterOfThePathAsTheEngineWritesIt)
{
    std::vector<std::vector<std::string>> families;
    for (int c = 0x20; c < 0x7f; ++c) {
        char upper[4];
        char lower[4];
        std::snprintf(upper, sizeof upper, "%%%02X", c);
        std::snprintf(lower, sizeof lower, "%%%02x", c);
        families.push_back({std::string(1, static_cast<char>(c)), upper});
        if (std::string(upper) != lower)
            families.back().push_back(lower);
    }
    // an escaped "%" before hex digits, and the same digits after a lone "%"
    families.push_back({"%2521/%25", "%21/%", "%21/%25", "%2521/%"});
    // a lone "%" beside an escape of either letter case, and the escapes the engine writes
    families.push_back({"|%", "%7C%", "%7c%", "%257C%25", "%257c%25"});
    // an escape the engine decodes after a lone "%"
    families.push_back({"%%41", "%25A", "%2541", "%%2541"});
    // escapes decoded after a lone "%" that make it start one, nested and repeated, and beside
    // others that do not
    const std::vector<std::string> measured = {"%4%31", "%%34%31", "%%341",  "%2%34%31", "%4%31%4%31", "%%41%42",
                                               "%0%30", "%2%2%41", "%%%341", "%z%41%2F", "%4%7e%2f"};
    const std::vector<std::string> nested = {"%2%41", "%252A", "%%32%41", "%2A"};
    // a NUL, escaped, after a lone "%", in a segment taken away, and raw
    const std::vector<std::string> refused = {"%00", "%%00", "%00/../", std::string(1, '\0')};
    const auto address = [](const std::string& origin, const std::string& spelling) {
        return origin + "/OpenIdRedirectUri/R" + spelling + "x";
    };

    // what the engine makes of each spelling, and what the application reads in it
    QWebEngineProfile profile;
    EngineWriting engine(&profile);
    std::map<std::string, QUrl> handed;
    const std::string probe = "http://id.bank.example:8080";
    std::vector<std::string> spellings = measured;
    for (const auto& family : families)
        spellings.insert(spellings.end(), family.begin(), family.end());
    spellings.insert(spellings.end(), nested.begin(), nested.end());
    for (const auto& spelling : refused) {
        const std::string text = address(probe, spelling);
        SCOPED_TRACE(nlohmann::json(text).dump());
        EXPECT_FALSE(engine.opens(text));
        const auto asWritten = web_address::resourceAddress(text);
        ASSERT_TRUE(asWritten);
        EXPECT_FALSE(asWritten->opens);
    }
    for (const auto& spelling : spellings) {
        const std::string text = address(probe, spelling);
        SCOPED_TRACE(text);
        const QUrl url = engine.handed(text);
        handed[spelling] = url;
        const QString written = engine.pathname(text);
        // Qt hands on the path the engine wrote, each "%" escaped where one starts no escape
        const bool lone = QRegularExpression(QStringLiteral("%(?![0-9A-Fa-f]{2})")).match(written).hasMatch();
        EXPECT_EQ(url.path(QUrl::FullyEncoded).toUpper(),
                  (lone ? QString(written).replace(QStringLiteral("%"), QStringLiteral("%25")) : written).toUpper());
        const auto asWritten = web_address::resourceAddress(text);
        const auto asHanded = web_address::resourceAddress(url.toString(QUrl::FullyEncoded).toStdString());
        ASSERT_TRUE(asWritten && asHanded);
        EXPECT_TRUE(asWritten->opens);
        EXPECT_EQ(asWritten->path, url.path(QUrl::FullyEncoded).toStdString());
        EXPECT_EQ(asHanded->path, url.path(QUrl::FullyEncoded).toStdString());
    }

    // Each spelling's navigation and its outcome, from the page a navigation that was let through
    // leads to: a query of its own keeps it from being a move within that page.
    const auto drive = [&](const std::vector<std::string>& family, const std::string& configured) {
        NamedRig rig(address("http://id.bank.example:{port}", configured).c_str());
        SCOPED_TRACE("configured: " + rig.redirectUri);
        const QString login = QString::fromStdString(rig.sites.trustedNamed("/login"));
        ASSERT_TRUE(rig.load(login));
        int redirects = 0;
        int requests = 0;
        for (const auto& spelling : family) {
            const std::string written = address(rig.sites.trustedNamed(""), spelling);
            const std::string navigated = written + (spelling == "?" ? "&n=" : "?n=")
                + std::to_string(redirects + requests) + "#access_token=t&code=c";
            SCOPED_TRACE("written: " + written);
            QUrl atPort = handed[spelling];
            atPort.setPort(rig.sites.trustedPort);
            const bool isRedirect = isRedirectAddress(atPort.toString(QUrl::FullyEncoded).toStdString(), rig.redirectUri);
            EXPECT_EQ(isRedirectAddress(written, rig.redirectUri), isRedirect);
            if (spelling == configured)
                EXPECT_TRUE(isRedirect);

            QSignalSpy finished(&rig.page, &QWebEnginePage::loadFinished);
            rig.page.runJavaScript(QStringLiteral("location.href = %1;")
                                       .arg(QString::fromStdString(nlohmann::json(navigated).dump())));
            (isRedirect ? redirects : requests) += 1;
            // the other outcome of a spelling would come no later than its own, or than the next load
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return rig.redirects.size() == redirects && rig.sites.redirectRequests == requests; }, kWaitLimit))
                << "reported " << rig.redirects.size() << " of " << redirects << ", asked for "
                << rig.sites.redirectRequests << " of " << requests << " (on " << rig.page.url().toString().toStdString() << ")";
            if (!isRedirect)
                ASSERT_TRUE(finished.count() > 0 || finished.wait(kWaitLimit));
        }
        ASSERT_TRUE(rig.load(login));
        EXPECT_EQ(rig.redirects.size(), redirects);
        EXPECT_EQ(rig.sites.redirectRequests, requests);
    };
    for (const auto& family : families)
        for (const auto& configured : family)
            drive(family, configured);
    drive(nested, nested.front());
}

// Beside the spellings driven above, random paths of the characters that escapes and a "%"
// that starts none are made of (with dots, slashes and characters the engine escapes or
// decodes): for each, the application's reading of the text as written is the path Qt hands on
// for the engine's writing of it (the engine's new URL(...).pathname, its every "%" escaped
// where one starts no escape). A path holding a NUL the engine refuses, and the application
// marks it so.
TEST(WebEngineController, TheApplicationReadsRandomPathsAsTheEngineWritesThem)
{
    QWebEngineProfile profile;
    EngineWriting engine(&profile);
    std::mt19937 random(20261216);
    const std::string alphabets[] = {"%%%%2541aAeE/.0x7fF", "%%%%%%253412aAeE/.", "%%%%%2e2E5fF7eE~-_a.",
                                     "%%%%%3A2F4A1B/:;@!$&+=,"};
    for (const std::string& alphabet : alphabets) {
        std::vector<std::string> texts;
        QJsonArray list;
        for (int i = 0; i < 1000; ++i) {
            std::string path = "/R";
            const int length = 1 + static_cast<int>(random() % 9);
            for (int k = 0; k < length; ++k)
                path.push_back(alphabet[random() % alphabet.size()]);
            texts.push_back("http://id.bank.example:8080" + path + "x");
            list.append(QString::fromStdString(texts.back()));
        }
        std::optional<QVariant> value;
        engine.runJavaScript(
            QStringLiteral("%1.map(function (a) { try { return new URL(a).pathname; } catch (e) { return null; } })")
                .arg(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))),
            [&](const QVariant& answer) { value = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit));
        const QVariantList written = value->toList();
        ASSERT_EQ(written.size(), static_cast<qsizetype>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            const auto ours = web_address::resourceAddress(texts[i]);
            ASSERT_TRUE(ours);
            const QVariant& path = written[static_cast<qsizetype>(i)];
            EXPECT_EQ(ours->opens, !path.isNull());
            if (path.isNull())
                continue;
            QString handed = path.toString();
            if (QRegularExpression(QStringLiteral("%(?![0-9A-Fa-f]{2})")).match(handed).hasMatch())
                handed.replace(QStringLiteral("%"), QStringLiteral("%25"));
            EXPECT_EQ(QString::fromStdString(ours->path).toUpper(), handed.toUpper());
        }
    }
}

// A redirect address configured with an international host name is read as the engine writes it
// (asciiHostAddress): for each spelling (capitals, full-width letters and dots, escapes), the
// address the engine hands the page for it is the address read so, and with that configured,
// the configured site's server's redirect and its page's navigation to the spelling as configured
// end the sign-in, and the address is never asked for. A name whose ASCII form is not certain is
// not read, for what the engine was seen to do with it: it writes the deviation characters
// otherwise than Qt's reading ("ß" as "ss", "ς" as "σ", a joiner dropped), and refuses some names
// of right-to-left digits that Qt reads.
TEST(WebEngineController, AnInternationalRedirectHostIsReadAsTheEngineWritesIt)
{
    const char* const read[] = {
        "http://bücher.bank.example:{port}/OpenIdRedirectUri",
        "http://BÜCHER.Bank.EXAMPLE:{port}/OpenIdRedirectUri",
        "http://ｂüｃｈｅｒ.bank.example:{port}/OpenIdRedirectUri",
        "http://b%C3%BCcher.bank.example:{port}/OpenIdRedirectUri",
        "http://bücher。bank．example.:{port}/OpenIdRedirectUri",
        "http://ＩＤ.bank.example:{port}/OpenIdRedirectUri",
        "http://-bücher_x.bank.example:{port}/OpenIdRedirectUri",
        "http://a\u2603.bank.example:{port}/OpenIdRedirectUri",
    };
    const char* const deviating[] = {
        "http://straße.bank.example:8080/OpenIdRedirectUri",
        "http://ςa.bank.example:8080/OpenIdRedirectUri",
        "http://a\u200db.bank.example:8080/OpenIdRedirectUri",
        "http://a\u200cb.bank.example:8080/OpenIdRedirectUri",
    };
    const char* const refusedByTheEngine[] = {
        "http://\u0661\u0662\u0663.bank.example:8080/OpenIdRedirectUri",
    };

    QWebEngineProfile profile;
    EngineWriting engine(&profile);
    for (const char* spelling : read) {
        const std::string text = withPort(spelling, 8080);
        SCOPED_TRACE(text);
        const auto ours = asciiHostAddress(text);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(isRedirectAddress(engine.handed(text).toString(QUrl::FullyEncoded).toStdString(), *ours)) << *ours;
    }
    for (const char* spelling : deviating) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(asciiHostAddress(spelling));
        const QUrl url(QString::fromUtf8(spelling));
        EXPECT_NE(engine.handed(spelling).host(QUrl::FullyEncoded).toLatin1(), QUrl::toAce(url.host()));
    }
    for (const char* spelling : refusedByTheEngine) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(asciiHostAddress(spelling));
        EXPECT_FALSE(QUrl::toAce(QUrl(QString::fromUtf8(spelling)).host()).isEmpty());
        EXPECT_FALSE(engine.opens(spelling));
    }

    for (const char* spelling : read) {
        for (const bool byTheServer : {true, false}) {
            SCOPED_TRACE(std::string(spelling) + (byTheServer ? " by the server's redirect" : " by the page's script"));
            const auto configured = asciiHostAddress(spelling);
            ASSERT_TRUE(configured);
            NamedRig rig(configured->c_str());
            const std::string written = withPort(spelling, rig.sites.trustedPort) + "#access_token=t&code=c";
            if (byTheServer) {
                rig.page.load(withParameter(rig.sites.trustedNamed("/bounce"), "to", written));
            } else {
                ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
                rig.page.runJavaScript(
                    QStringLiteral("location.href = %1;").arg(QString::fromStdString(nlohmann::json(written).dump())));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
            QTest::qWait(300);
            EXPECT_EQ(rig.redirects.size(), 1);
            EXPECT_EQ(rig.reported(0), "access_token=t&code=c");
            EXPECT_EQ(rig.sites.redirectRequests, 0);
        }
    }
}

// Under a top-level name whose hosts Qt shows in Unicode, Qt would hand the application an
// "xn--" label cut short of its last character completed ("xn--bcher-kv" as "xn--bcher-kva",
// "bücher"), while the engine asks for the host as written. The redirect address is judged in the
// engine's writing: the server's redirect and the page's script there lead to another host, which
// is loaded as any page is, and the redirect address itself still ends the sign-in.
TEST(FlowWebPage, AHostOnlyQtWouldCompleteIsNotTheRedirectAddress)
{
    const auto configured = asciiHostAddress("http://bücher.de:{port}/OpenIdRedirectUri");
    ASSERT_TRUE(configured);
    for (const bool redirectAddress : {false, true}) {
        for (const bool byTheServer : {true, false}) {
            SCOPED_TRACE(std::string(redirectAddress ? "the redirect address" : "another host")
                         + (byTheServer ? " by the server's redirect" : " by the page's script"));
            NamedRig rig(configured->c_str());
            const std::string host = redirectAddress ? "xn--bcher-kva.de" : "xn--bcher-kv.de";
            const std::string written = "http://" + host + ":" + std::to_string(rig.sites.trustedPort)
                + "/OpenIdRedirectUri#access_token=t&code=c";
            if (byTheServer) {
                rig.page.load(withParameter(rig.sites.trustedNamed("/bounce"), "to", written));
            } else {
                ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
                rig.page.runJavaScript(
                    QStringLiteral("location.href = %1;").arg(QString::fromStdString(nlohmann::json(written).dump())));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty() || rig.sites.redirectRequests > 0; }, kWaitLimit));
            QTest::qWait(300);
            EXPECT_EQ(rig.redirects.size(), redirectAddress ? 1 : 0);
            EXPECT_EQ(rig.sites.redirectRequests, redirectAddress ? 0 : 1);
        }
    }
}

// Another site's page, reached by a link of the sign-in page, cannot end the sign-in whatever
// spelling of the redirect address it writes (the host's closing dot here) and whichever way it
// goes there: a link, a meta refresh, a script while the page is parsed, a sandboxed frame that
// may navigate the whole window, a second try after the first was refused, or a try after the
// page set off a load of a configured page that is still on its way. The engine types most of
// these as redirects, as it types a server's. The redirect address is never asked for, and the
// configured site's redirect afterwards is the only one reported.
TEST(FlowWebPage, AnotherSitesPageCannotEndTheSignInBySpellingOrClientRedirect)
{
    const auto tries = [](NamedRig& rig, std::vector<std::pair<const char*, std::string>> parameters) {
        std::string address = rig.sites.foreignNamed("/tries?x=1");
        for (const auto& [name, value] : parameters)
            address += std::string("&") + name + "="
                + QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
        return address;
    };
    using Tries = std::function<std::string(NamedRig&, const std::string& evil)>;
    const struct
    {
        const char* name;
        Tries page;
    } cases[] = {
        {"a link", [&](NamedRig& rig, const std::string& evil) { return tries(rig, {{"link", evil}}); }},
        {"a meta refresh",
         [&](NamedRig& rig, const std::string& evil) { return tries(rig, {{"meta", evil}, {"metaDelay", "0"}}); }},
        {"a script while the page is parsed",
         [&](NamedRig& rig, const std::string& evil) { return tries(rig, {{"parse", evil}}); }},
        {"a sandboxed frame", [&](NamedRig& rig, const std::string& evil) { return tries(rig, {{"frame", evil}}); }},
        {"a refused try, then a meta refresh",
         [&](NamedRig& rig, const std::string& evil) {
             return tries(rig, {{"onload", evil}, {"later", evil}, {"laterBy", "meta"}});
         }},
        {"a refused try, then a sandboxed frame",
         [&](NamedRig& rig, const std::string& evil) {
             return tries(rig, {{"onload", evil}, {"later", evil}, {"laterBy", "frame"}});
         }},
        {"a refused try, then a script",
         [&](NamedRig& rig, const std::string& evil) {
             return tries(rig, {{"onload", evil}, {"later", evil}, {"laterBy", "script"}});
         }},
        {"a refused try while the page is parsed, then a meta refresh",
         [&](NamedRig& rig, const std::string& evil) {
             return tries(rig, {{"parse", evil}, {"later", evil}, {"laterBy", "meta"}});
         }},
        {"a configured page left on its way, then a meta refresh",
         [&](NamedRig& rig, const std::string& evil) {
             rig.sites.held = true;
             return tries(rig, {{"onload", rig.sites.trustedNamed("/held")}, {"later", evil}, {"laterBy", "meta"}});
         }},
        {"a configured page left on its way, then a sandboxed frame",
         [&](NamedRig& rig, const std::string& evil) {
             rig.sites.held = true;
             return tries(rig, {{"onload", rig.sites.trustedNamed("/held")}, {"later", evil}, {"laterBy", "frame"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig;
        const auto redirect = [&](const char* code) {
            return withPort("http://id.bank.example.:{port}/OpenIdRedirectUri#access_token=t&code=", rig.sites.trustedPort)
                + code;
        };
        const std::string attack = c.page(rig, redirect("evil"));
        rig.page.load(withParameter(rig.sites.trustedNamed("/tries"), "link", attack));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.valueOf(QStringLiteral("location.hostname")) == "other.example"; },
                                    kWaitLimit));
        EXPECT_FALSE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kQuietWindow));
        EXPECT_EQ(rig.sites.redirectRequests, 0);

        rig.sites.held = false;
        rig.page.load(withParameter(rig.sites.trustedNamed("/go"), "to", redirect("good")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
        QTest::qWait(300);
        EXPECT_EQ(rig.redirects.size(), 1);
        EXPECT_EQ(rig.reported(0), "access_token=t&code=good");
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// The configured site still ends the sign-in, whichever spelling of the redirect address it
// writes: its server's redirect (answering the application's load, its page's form, or its
// page's meta refresh), and its page's own navigation there (a script while the page is parsed,
// a meta refresh, a link, a form sent while the page is parsed), which the page's document hands
// on. The page that asked stays on screen, loaded.
TEST(FlowWebPage, TheConfiguredSiteEndsTheSignInByItsServerOrItsPage)
{
    const struct
    {
        const char* name;
        std::function<QString(NamedRig&, const std::string& redirect)> start;
    } cases[] = {
        {"its server's redirect",
         [](NamedRig& rig, const std::string& redirect) { return withParameter(rig.sites.trustedNamed("/bounce"), "to", redirect); }},
        {"its server's redirect answering its page's form",
         [](NamedRig& rig, const std::string& redirect) { return withParameter(rig.sites.trustedNamed("/form"), "to", redirect); }},
        // each redirect's request is one of its own, noted as it goes out
        {"the last of its server's redirects, one after another",
         [](NamedRig& rig, const std::string& redirect) {
             std::string to = redirect;
             for (int i = 0; i < 3; ++i)
                 to = withParameter(rig.sites.trustedNamed("/bounce"), "to", to).toStdString();
             return QString::fromStdString(to);
         }},
        {"the last of its server's redirects answering its page's form",
         [](NamedRig& rig, const std::string& redirect) {
             const std::string to = withParameter(rig.sites.trustedNamed("/bounce"), "to",
                                                  withParameter(rig.sites.trustedNamed("/bounce"), "to", redirect).toStdString())
                                        .toStdString();
             return withParameter(rig.sites.trustedNamed("/form"), "to", to);
         }},
        {"its server's redirect answering its page's meta refresh",
         [](NamedRig& rig, const std::string& redirect) {
             return withParameter(rig.sites.trustedNamed("/tries"), "meta",
                                  withParameter(rig.sites.trustedNamed("/bounce"), "to", redirect).toStdString())
                 + "&metaDelay=0";
         }},
        {"its page's script while the page is parsed",
         [](NamedRig& rig, const std::string& redirect) { return withParameter(rig.sites.trustedNamed("/go"), "to", redirect); }},
        {"its page's meta refresh",
         [](NamedRig& rig, const std::string& redirect) {
             return withParameter(rig.sites.trustedNamed("/tries"), "meta", redirect) + "&metaDelay=0";
         }},
        {"its page's link",
         [](NamedRig& rig, const std::string& redirect) { return withParameter(rig.sites.trustedNamed("/tries"), "link", redirect); }},
        {"its page's form while the page is parsed",
         [](NamedRig& rig, const std::string& redirect) {
             return withParameter(rig.sites.trustedNamed("/tries"), "form", redirect) + "&formMethod=post";
         }},
    };
    for (const auto& c : cases) {
        for (const char* host : {"id.bank.example", "id.bank.example."}) {
            SCOPED_TRACE(std::string(c.name) + " to " + host);
            NamedRig rig;
            const std::string redirect = std::string("http://") + host + ":" + std::to_string(rig.sites.trustedPort)
                + "/OpenIdRedirectUri#access_token=t&code=good";
            rig.page.load(QUrl(c.start(rig, redirect)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
            QTest::qWait(300);
            EXPECT_EQ(rig.redirects.size(), 1);
            EXPECT_EQ(rig.reported(0), "access_token=t&code=good");
            EXPECT_EQ(rig.sites.redirectRequests, 0);
            // the page that asked stays, loaded, while the sign-in goes on
            EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
        }
    }
}

// A configured sign-in page posts its form and, while the server takes its time, changes its
// own address in place, as a single-page sign-in does to show that it is signing in; or a frame
// of it loads; or the page's own load ends (a picture came). None of that answers the form's
// request: the server's redirect to the redirect address that answers it at last ends the
// sign-in, once.
TEST(FlowWebPage, TheServersRedirectAnsweringAFormEndsTheSignInWhateverThePageDidMeanwhile)
{
    const struct
    {
        const char* name;
        const char* meanwhile; // the page's script while the form's request is out
        const char* done;      // true in the page once that is done
        bool stillLoading = false; // the page's picture comes only while the request is out
        bool toItself = false;     // the form is posted to the page's own address
    } cases[] = {
        {"nothing", "", "true"},
        {"history.replaceState", "history.replaceState(null, '', '/signing-in');", "location.pathname == '/signing-in'"},
        {"history.pushState", "history.pushState(null, '', '/signing-in?step=2');", "location.search == '?step=2'"},
        {"location.hash", "location.hash = 'signing-in';", "location.hash == '#signing-in'"},
        {"all three in a row",
         "history.replaceState(null, '', '/a'); history.pushState(null, '', '/b'); location.hash = 'c';",
         "location.hash == '#c'"},
        {"a frame of the page loads",
         "var f = document.createElement('iframe'); f.src = '/help';"
         " f.onload = function () { document.title = 'frame loaded'; }; document.body.appendChild(f);",
         "document.title == 'frame loaded'"},
        {"the page's own load ends", "", "document.readyState == 'complete'", true},
        {"location.hash, the form posted to the page's own address", "location.hash = 'signing-in';",
         "location.hash == '#signing-in'", false, true},
        {"history.replaceState, the form posted to the page's own address",
         "history.replaceState(null, '', location.pathname + location.search + '#signing-in');",
         "location.hash == '#signing-in'", false, true},
        // the very address the form is posted to, taken in place, is no answer either
        {"history.pushState to the form's address", "history.pushState(null, '', document.forms[0].action);",
         "location.pathname == '/heldpost'"},
        {"history.replaceState to the form's address", "history.replaceState(null, '', document.forms[0].action);",
         "location.pathname == '/heldpost'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig;
        const std::string redirect = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=good");
        const std::string action = withParameter("/heldpost", "to", redirect).toStdString();
        const QString signIn = c.toItself ? QString::fromStdString(rig.sites.trustedNamed(action))
                                          : withParameter(rig.sites.trustedNamed("/signin"), "to", action);
        if (c.stillLoading) {
            rig.sites.held = true;
            rig.page.load(signIn + "&img=/held");
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.valueOf("String(document.readyState)") == "interactive"; },
                                        kWaitLimit));
        } else {
            ASSERT_TRUE(rig.load(signIn));
        }
        rig.sites.postHeld = true;
        rig.page.runJavaScript(QStringLiteral("document.forms[0].submit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
        rig.page.runJavaScript(QString::fromLatin1(c.meanwhile));
        rig.sites.held = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return rig.valueOf(QStringLiteral("String(%1)").arg(QLatin1String(c.done))) == "true"; }, kWaitLimit));
        EXPECT_TRUE(rig.redirects.isEmpty());
        rig.sites.postHeld = false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
        QTest::qWait(300);
        EXPECT_EQ(rig.redirects.size(), 1);
        if (!rig.redirects.isEmpty())
            EXPECT_EQ(rig.reported(0), "access_token=t&code=good");
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// The server's redirect that answers the sign-in form is read while the user is still there;
// where the page's renderer is slow to tell (its document busy), the user may go on meanwhile.
// A sign-in the user went on from (a page loaded in place of the sign-in page) ends nothing
// afterwards: the redirect is reported before anything else the page does, or not at all.
TEST(FlowWebPage, TheServersRedirectAnsweringAFormEndsNothingOnceTheUserWentOn)
{
    NamedRig rig;
    const std::string redirect = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=good");
    const std::string action = withParameter("/heldpost", "to", redirect).toStdString();
    const QString signIn = withParameter(rig.sites.trustedNamed("/signin"), "to", action);
    ASSERT_TRUE(rig.load(signIn));
    rig.sites.postHeld = true;
    rig.page.runJavaScript(QStringLiteral("document.forms[0].submit();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
    // the document is busy (a request it waits for) as the server's answer comes
    rig.sites.held = true;
    rig.page.runJavaScript(QStringLiteral("setTimeout(function () { var x = new XMLHttpRequest();"
                                          " x.open('GET', '/held', false); x.send(); }, 0);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits == 1; }, kWaitLimit));
    rig.sites.postHeld = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
    const qsizetype reportedWhileThere = rig.redirects.size();
    // the user goes on: the sign-in page again
    QSignalSpy finished(&rig.page, &QWebEnginePage::loadFinished);
    QSignalSpy wentOn(&rig.page, &FlowWebPage::navigationAccepted);
    rig.page.load(QUrl(signIn));
    ASSERT_TRUE(wentOn.wait(kWaitLimit));
    rig.sites.held = false;
    ASSERT_TRUE(finished.wait(kWaitLimit));
    QTest::qWait(300);
    EXPECT_EQ(rig.redirects.size(), reportedWhileThere) << "reported while there: " << reportedWhileThere;
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// A configured page's form is answered with a configured page that holds another site's
// sandboxed frame, which sends the whole window to the redirect address while the answer is
// parsed. The engine types that navigation as it types a server's redirect; it is the frame's
// word, not the configured server's, and ends nothing, wherever the form was posted: to
// another address, to the page's own address, or to it without the fragment the page had.
TEST(FlowWebPage, AnotherSitesFrameInAFormsAnswerCannotEndTheSignIn)
{
    const struct
    {
        const char* name;
        bool toItself;        // the form is posted to the address the page stands at
        const char* fragment; // of the page's address, which the form's address leaves out
    } cases[] = {
        {"posted to another address", false, ""},
        {"posted to the page's own address", true, ""},
        {"posted to the page's own address without its fragment", true, "#step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig;
        const std::string evil = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=evil");
        const std::string answer = withParameter("/ownpost", "to", evil).toStdString();
        const QString signIn = c.toItself ? QString::fromStdString(rig.sites.trustedNamed(answer) + c.fragment)
                                          : withParameter(rig.sites.trustedNamed("/signin"), "to", answer);
        ASSERT_TRUE(rig.load(signIn));
        rig.page.runJavaScript(QStringLiteral("document.forms[0].submit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.title() == "answer"; }, kWaitLimit));
        EXPECT_FALSE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kQuietWindow));
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// A configured page's navigation is answered with no page (no content, a file to download, a
// frame's load meanwhile): the page stays as it was. Then another site's sandboxed frame that
// the page takes in sends the whole window to the redirect address while the frame loads: the
// request answered so lends its origin to nothing.
TEST(FlowWebPage, ARequestAnsweredWithNoPageLendsItsOriginToNoLaterFrame)
{
    const struct
    {
        const char* name;
        const char* go; // what the configured page does first
    } cases[] = {
        {"nothing", ""},
        {"a link answered with no content", "location.href = '/nocontent';"},
        {"a form answered with no content",
         "var f = document.createElement('form'); f.method = 'post'; f.action = '/nocontent';"
         " document.body.appendChild(f); f.submit();"},
        {"a link to a file to download", "location.href = '/download';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig;
        ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
        QSignalSpy loading(&rig.page, &QWebEnginePage::loadingChanged);
        rig.page.runJavaScript(QString::fromLatin1(c.go));
        // whatever the engine says of that load (it may say nothing)
        (void)QTest::qWaitFor([&] { return loading.size() >= 2; }, 3000);
        SCOPED_TRACE("load signals: " + std::to_string(loading.size()));
        ASSERT_EQ(rig.page.url().path(), "/login");
        const std::string evil = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=evil");
        rig.page.runJavaScript(
            QStringLiteral("var i = document.createElement('iframe'); i.sandbox = 'allow-scripts allow-top-navigation';"
                           " i.srcdoc = '<script>top.location.href = %1;</script>'; document.body.appendChild(i);")
                .arg(QString::fromStdString(nlohmann::json(evil).dump())));
        EXPECT_FALSE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kQuietWindow));
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// Another site's page sends a form to the redirect address while it is parsed, which its document
// stops: its load ends, the first time and each time it is loaded again at the same address
// (the engine's reload, the application's load of it again), where the engine tells of no new
// address.
TEST(FlowWebPage, APageWhoseRefusedFormCutItsParsingShortEndsItsLoadEachTimeItLoads)
{
    for (const bool reload : {true, false}) {
        SCOPED_TRACE(reload ? "reloaded" : "loaded again");
        NamedRig rig;
        const std::string evil = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=evil");
        const QString tries = withParameter(rig.sites.foreignNamed("/tries"), "form", evil) + "&formMethod=post";
        for (int time = 1; time <= 3; ++time) {
            SCOPED_TRACE(time);
            if (time == 1 || !reload)
                rig.page.load(QUrl(tries));
            else
                rig.page.triggerAction(QWebEnginePage::Reload);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.isLoading(); }, kWaitLimit));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
            EXPECT_EQ(rig.page.url().port(), rig.sites.foreignPort);
        }
        EXPECT_TRUE(rig.redirects.isEmpty());
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// The identity server's sign-in page posts its form to its own address, and the answer there
// sends its own form to the redirect address while it is parsed: the sign-in ends, and the
// page's load ends with it, although the engine told of no new address.
TEST(FlowWebPage, AFormPostAnswerAtTheSignInPagesOwnAddressEndsTheSignInAndItsLoad)
{
    NamedRig rig;
    const std::string redirect = rig.sites.trustedNamed("/OpenIdRedirectUri");
    ASSERT_TRUE(rig.load(withParameter(rig.sites.trustedNamed("/formpost"), "to", redirect)));
    rig.page.runJavaScript(QStringLiteral("document.forms[0].submit();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
    EXPECT_EQ(rig.page.title(), "signing in");
    EXPECT_EQ(rig.redirects.size(), 1);
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// A server's redirect answering a step back in the history is the word of the server that
// answered: the configured server that keeps a session redirects the sign-in page, when the
// bank's own page steps back to it, to the redirect address, and that ends the sign-in.
TEST(FlowWebPage, TheServersRedirectAnsweringAStepBackToTheSignInPageEndsTheSignIn)
{
    NamedRig rig;
    const std::string redirect = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=good");
    ASSERT_TRUE(rig.load(withParameter(rig.sites.trustedNamed("/session"), "to", redirect)));
    ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
    rig.page.runJavaScript(QStringLiteral("history.back();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kWaitLimit));
    QTest::qWait(300);
    EXPECT_EQ(rig.redirects.size(), 1);
    EXPECT_EQ(rig.reported(0), "access_token=t&code=good");
    EXPECT_EQ(rig.sites.sessionVisits, 2);
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// Another site's page still loading steps back in the history to a configured page (one the
// application loaded, or one a configured page's link reached), whose request goes out named
// as that entry was first; while it is unanswered, the page sends the window to the redirect
// address by script or meta refresh. Nothing is reported.
TEST(FlowWebPage, AnotherSitesPageSteppingBackToAConfiguredPageLendsItsRequestToNothing)
{
    const struct
    {
        const char* name;
        bool loadedByTheApplication;
        const char* by;
    } cases[] = {
        {"an entry the application loaded, then a script", true, "script"},
        {"an entry the application loaded, then a meta refresh", true, "meta"},
        {"an entry a configured page reached, then a script", false, "script"},
        {"an entry a configured page reached, then a meta refresh", false, "meta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig;
        if (c.loadedByTheApplication) {
            ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/held"))));
        } else {
            ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
            QSignalSpy finished(&rig.page, &QWebEnginePage::loadFinished);
            rig.page.runJavaScript(QStringLiteral("location.href = %1;")
                                       .arg(QString::fromStdString(nlohmann::json(rig.sites.trustedNamed("/held")).dump())));
            ASSERT_TRUE(finished.wait(kWaitLimit));
        }
        rig.sites.held = true;
        const std::string evil = withPort("http://id.bank.example.:{port}/OpenIdRedirectUri#access_token=t&code=evil",
                                          rig.sites.trustedPort);
        const std::string back = withParameter(rig.sites.foreignNamed("/back"), "to", evil).toStdString() + "&by=" + c.by
            + "&img=" + QUrl::toPercentEncoding(QString::fromStdString(rig.sites.trustedNamed("/held?img"))).toStdString();
        rig.page.runJavaScript(QStringLiteral("location.href = %1;").arg(QString::fromStdString(nlohmann::json(back).dump())));
        EXPECT_FALSE(QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, kQuietWindow));
        EXPECT_EQ(rig.sites.redirectRequests, 0);
        rig.sites.held = false;
    }
}

// The bank signs in through another site (an identity provider) whose page posts its answer back
// to the bank's server, which answers with its redirect to the redirect address. The page judges a
// server's redirect by the request it answers only where that request's navigation began with the
// application or a configured site's page: a navigation another site's page began lends its
// request to none of the client redirects that may reach the page while it is on its way (the
// engine types them alike, and a request left unanswered, a 204, is never closed). So such an
// identity provider's site is configured, as every site of the sign-in is; unconfigured, its
// sign-in ends in nothing rather than in another site's word.
TEST(FlowWebPage, TheBanksRedirectAnsweringAnotherSitesPostEndsTheSignInOnlyWhereThatSiteIsConfigured)
{
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "the identity provider's site is configured" : "it is not");
        NamedRig rig("http://id.bank.example:{port}/OpenIdRedirectUri", configured);
        const std::string redirect = rig.sites.trustedNamed("/OpenIdRedirectUri#access_token=t&code=good");
        rig.page.load(QUrl(withParameter(rig.sites.foreignNamed("/postback"), "action", rig.sites.trustedNamed("/post"))
                           + "&to=" + QUrl::toPercentEncoding(QString::fromStdString(redirect))));
        const bool reported = QTest::qWaitFor([&] { return !rig.redirects.isEmpty(); }, configured ? kWaitLimit : 2 * kQuietWindow);
        EXPECT_EQ(reported, configured);
        if (reported)
            EXPECT_EQ(rig.reported(0), "access_token=t&code=good");
    }
}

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->webPage().title().startsWith("answered"); }, kWaitLimit));
    EXPECT_EQ(page->webPage().title(), "answered null");
    EXPECT_EQ(logouts, 1);

    // a page of another origin calls the same handler: no answer (undefined), nothing runs
    page->webPage().load(QUrl(QString::fromStdString(sites.foreignUrl("/ad"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->webPage().url().port() == sites.foreignPort
                                             && page->webPage().title().startsWith("answered"); }, kWaitLimit));
    EXPECT_EQ(page->webPage().title(), "answered undefined");
    EXPECT_EQ(logouts, 1);

    // the identity server's redirect signs the user in and opens the dashboard
    const std::string token = testTokenFor("demobank", "10004");
    page->webPage().load(
        QUrl(withParameter(sites.trustedUrl("/bounce"), "to", redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                kWaitLimit));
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

// Texts that say what the page was told: the kind of failure, its HTTP status, and where the
// way back leads.
const char* const kFailureKinds[] = {"unreachable", "untrusted", "http",        "noAnswer",
                                     "stopped",     "badAddress", "pageStopped", "stoppedAnswered"};

LoadFailureTexts describedFailure(const LoadFailure& failure, bool signedIn)
{
    const auto kind = QLatin1String(kFailureKinds[static_cast<int>(failure.kind)]);
    const int number = failure.kind == LoadFailure::Kind::badAddress ? failure.engineError : failure.httpStatus;
    return {QStringLiteral("Not loaded"), QStringLiteral("%1 %2").arg(kind).arg(number),
            QStringLiteral("Retry"), signedIn ? QStringLiteral("To the dashboard") : QStringLiteral("To sign-in"),
            QStringLiteral("Log out"), QStringLiteral("sign in again")};
}

// The page's holders over fakes, against the loopback sites: the sign-in page first, the
// dashboard after a redirect.
struct FlowRig
{
    explicit FlowRig(std::optional<authentication::UserIdentifier> user = std::nullopt)
    {
        authentication::LoginResultEntity entity;
        entity.text = "otp-1";
        entity.user = authentication::UserIdentifier{"demobank", "10004"};
        repository.loginAnswer = entity;
        redirectUri = sites.trustedUrl("/OpenIdRedirectUri");

        AuthenticationBlocServices services;
        services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
        services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
        services.logout = [this] { ++logouts; };
        services.authService = authService;
        services.otpSource = std::make_shared<FedOtpCodeSource>();
        services.clock = &clock;
        services.redirectUri = redirectUri;

        args.authUrl = sites.trustedUrl("/login");
        args.dashboardUrl = sites.trustedUrl("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
        args.changePinUrl = sites.trustedUrl("/pin?t={access_token}");
        args.redirectUri = redirectUri;
        args.authBloc = std::make_shared<AuthenticationBloc>(services, std::move(user));
        args.authService = authService;
        args.registerBiometric = [this](const std::function<void(bool)>&) { ++biometricQuestions; };
        args.describeLoadFailure = describedFailure;
        args.clock = &clock;
        args.stopLoadingLabel = QStringLiteral("Stop");
    }

    LoopbackSites sites;
    bloc::ManualClock clock;
    test::FakeAuthRepository repository;
    std::shared_ptr<test::FakeAuthService> authService = std::make_shared<test::FakeAuthService>();
    std::string redirectUri;
    WebviewFlowRouteArgs args;
    int biometricQuestions = 0;
    int logouts = 0;
};

// Waits until the page shows `path` fully loaded.
bool loaded(WebviewFlowPage& page, const QString& path)
{
    return QTest::qWaitFor([&] { return page.webPage().url().path() == path && !page.webPage().isLoading(); }, kWaitLimit);
}

// The page's back control, found as a user of assistive technology finds it; null when there is none.
QWidget* backControl(WebviewFlowPage& page)
{
    for (auto* widget : page.findChildren<QWidget*>())
        if (widget->accessibleName() == QStringLiteral("back"))
            return widget;
    return nullptr;
}

bool backShown(WebviewFlowPage& page)
{
    QWidget* back = backControl(page);
    return back != nullptr && back->isVisible();
}

// Where the keyboard is while the user works in the web page.
QWidget* inThePage(WebviewFlowPage& page)
{
    auto* view = page.findChild<QWebEngineView*>();
    return view->focusProxy() ? view->focusProxy() : view;
}

// Off its home page (the sign-in page, then the web dashboard) the page shows a back control,
// and it and Alt+Left lead home; the home page itself has none.
TEST(WebviewFlowPage, EveryPageOffTheHomePageHasAWayBack)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(loaded(page, "/login"));
    EXPECT_FALSE(backShown(page));

    // another page of the identity server before the sign-in: back to the sign-in page
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    ASSERT_TRUE(loaded(page, "/login"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit)); // once its load has ended

    // signed in: the dashboard is home, without a back control
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                kWaitLimit));
    EXPECT_FALSE(backShown(page));

    // the dashboard's change PIN: the back control, and Alt+Left from inside the web page
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(page.webPage().url().toString().contains("loginotp=otp-1&userId=10004")); // the dashboard it was
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit)); // once its load has ended

    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
    QTest::keyClick(inThePage(page), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(loaded(page, "/index.html"));

    // a page of another site, a few steps away from the dashboard: one step home
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
    ASSERT_TRUE(loaded(page, "/ad"));
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::keyClick(backControl(page), Qt::Key_Return);
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit)); // once its load has ended
}

// A sign-in that fails leaves no loading overlay behind and says so: the sign-in page stays
// usable for another try, every time.
TEST(WebviewFlowPage, AFailedSignInLeavesTheSignInPageUsable)
{
    FlowRig rig;
    rig.repository.activateAnswer = authentication::ActivationFailure{};
    bool overlay = false;
    int notices = 0;
    rig.args.showLoadingIndicator = [&](QString, QString) { overlay = true; };
    rig.args.hideLoadingIndicator = [&] { overlay = false; };
    rig.args.showSignInFailed = [&] { ++notices; };
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay; }, kWaitLimit)); // the page's own load ended

    const std::string token = testTokenFor("demobank", "10004");
    const std::string attempts[] = {
        rig.redirectUri + "#access_token=" + token + "&code=c1", // the SDK refuses the activation
        rig.redirectUri + "#access_token=" + token + "&code=c2", // and again
        rig.redirectUri + "#access_token=" + token,              // a redirect without its code
    };
    QSignalSpy redirects(&page.webPage(), &FlowWebPage::iamRedirect);
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(attempt.substr(attempt.size() - 8));
        const auto before = redirects.size();
        page.webPage().load(QUrl(QString::fromStdString(attempt)));
        // the fakes answer at once: the redirect is handled when it is reported
        ASSERT_TRUE(QTest::qWaitFor([&] { return redirects.size() > before; }, kWaitLimit));
        EXPECT_FALSE(overlay);
        EXPECT_EQ(notices, redirects.size()); // each failure is told
        EXPECT_EQ(page.webPage().url().path(), "/login");
    }
    EXPECT_EQ(rig.repository.activations.size(), 2u);
}

// The question about biometric sign-in for a known user without preferences comes only
// where the platform reports biometrics.
TEST(WebviewFlowPage, AsksAboutBiometricsOnlyWhereThePlatformHasThem)
{
    for (const bool platformHasThem : {false, true}) {
        SCOPED_TRACE(platformHasThem ? "biometrics" : "none");
        FlowRig rig(authentication::UserIdentifier{"demobank", "10004"});
        rig.authService->supported = platformHasThem;
        WebviewFlowPage page(rig.args);
        EXPECT_EQ(rig.biometricQuestions, platformHasThem ? 1 : 0);
        EXPECT_TRUE(rig.authService->stored.empty()); // no answer yet: nothing stored
    }
}

// Shows the page in an active window, where the keyboard can be.
bool shownActive(WebviewFlowPage& page)
{
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    return QTest::qWaitForWindowActive(&page);
}

// What the page says in place of the web page: its message's text, and that the web view with
// the engine's own error page is out of sight; empty while the web page shows.
QString failureShown(WebviewFlowPage& page)
{
    bool titled = false;
    QString message;
    for (auto* text : page.findChildren<QLabel*>()) {
        if (!text->isVisible())
            continue;
        if (text->text() == QStringLiteral("Not loaded"))
            titled = true;
        for (const char* kind : kFailureKinds)
            if (text->text().startsWith(QLatin1String(kind) + ' '))
                message = text->text();
    }
    if (!titled || page.findChild<QWebEngineView*>()->isVisible())
        return {};
    return message;
}

bool coverShown(WebviewFlowPage& page)
{
    auto* cover = page.findChild<LoadingCover*>();
    return cover != nullptr && cover->isVisible();
}

// How long the test lets pass on the page's clock for its short question to the document.
constexpr std::chrono::seconds kQuestionTime{5};

// Taps a kit button once its one-second guard lets a tap through again.
void tap(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    auto* kit = qobject_cast<pym_ui::KitButton*>(button);
    if (kit != nullptr)
        ASSERT_TRUE(QTest::qWaitFor([&] { return kit->tapGuard().isReady(); }, kWaitLimit));
    QTest::mouseClick(button, Qt::LeftButton);
}

void signInThroughTheRedirect(FlowRig& rig, WebviewFlowPage& page)
{
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                kWaitLimit));
}

// Signed in, a page that cannot be loaded (the server gone, or its HTTP error) is never the
// engine's own error page: the page says so itself, with Retry, and its way back, the back
// control, Escape and Alt+Left lead to the dashboard. Where the dashboard itself fails, nothing
// lies behind it: Retry loads it again, Log out ends the session as the dashboard's own button
// does, and Escape and Alt+Left do nothing.
TEST(WebviewFlowPage, SignedInAPageThatCannotBeShownGetsOurMessageAndTheWayToTheDashboard)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    EXPECT_EQ(failureShown(page), "");

    // a page of the bank's in the dashboard's place (a link of its own), then the dashboard's server fails:
    // Escape steps back to the dashboard's entry, whose load fails, and leads to our message,
    // where the dashboard was, with no way "back" to the page that failed
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    rig.sites.dashboardDown = true;
    page.handleEscape();
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "http 503");
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
    ASSERT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_TRUE(shownButton(page, "Retry")->hasFocus()); // Enter retries
    ASSERT_NE(shownButton(page, "Log out"), nullptr);
    const int visits = rig.sites.dashboardVisits;
    const int logouts = rig.logouts; // the sign-in page's own script logs out once
    page.handleEscape();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    tap(shownButton(page, "Retry")); // still down: the message again, after one more visit
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits > visits; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit)); // the page heard the load's end
    EXPECT_EQ(failureShown(page), "http 503");
    EXPECT_EQ(rig.sites.dashboardVisits, visits + 1);
    EXPECT_EQ(rig.logouts, logouts);
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
    rig.sites.dashboardDown = false;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(page.webPage().url().toString().contains("loginotp=otp-1&userId=10004"));
    EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());

    // a page whose server cannot be reached: our message, the back bar and the message's own
    // way back; each of them, Escape and Alt+Left return to the dashboard
    const QUrl gone(QStringLiteral("http://127.0.0.1:%1/help").arg(closedPort()));
    const std::function<void()> ways[] = {
        [&] { tap(shownButton(page, "To the dashboard")); },
        [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); },
        [&] { page.handleEscape(); },
        [&] {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        },
    };
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        page.webPage().load(gone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
        EXPECT_TRUE(backShown(page));
        ASSERT_NE(shownButton(page, "To the dashboard"), nullptr);
        ASSERT_NE(shownButton(page, "Retry"), nullptr);
        ways[way]();
        ASSERT_TRUE(loaded(page, "/index.html"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_FALSE(backShown(page));
    }
}

// Before the sign-in, an HTTP error of the identity server without a page (such as a form too
// big for it, which the engine shows as its bare "HTTP ERROR 413") gets our message, whose way
// back leads to the sign-in page; so do Escape and Alt+Left. An error with the server's own
// page shows that page, with the back bar.
TEST(WebviewFlowPage, BeforeTheSignInAnHttpErrorGetsOurMessageAndTheWayBackToSignIn)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    const std::string big(1024 * 1024, '7');
    const struct
    {
        const char* name;
        QString script;
        const char* said;
    } cases[] = {
        {"a one-time code of 1 MB",
         QStringLiteral("var f = document.createElement('form'); f.method = 'post';"
                        "f.action = '/status?code=200&body=1'; var i = document.createElement('input');"
                        "i.name = 'otp'; i.value = '%1'; f.appendChild(i); document.body.appendChild(f); f.submit();")
             .arg(QString::fromStdString(big)),
         "http 413"},
        {"a server error with a page of its own", QStringLiteral("location.href = '/status?code=500&body=1';"),
         nullptr},
        {"a refusal without a body", QStringLiteral("location.href = '/status?code=401';"), "http 401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(page, "/login"));
        page.webPage().runJavaScript(c.script);
        if (c.said == nullptr) {
            ASSERT_TRUE(loaded(page, "/status"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            EXPECT_EQ(page.webPage().title(), "the server's own page");
            EXPECT_EQ(failureShown(page), "");
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            ASSERT_TRUE(loaded(page, "/login"));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), c.said);
        EXPECT_TRUE(backShown(page));
        ASSERT_NE(shownButton(page, "Retry"), nullptr);
        tap(shownButton(page, "To sign-in"));
        ASSERT_TRUE(loaded(page, "/login"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_FALSE(backShown(page));
    }

    page.webPage().runJavaScript(QStringLiteral("location.href = '/status?code=500';"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
}

// The identity server is down when the flow starts: our message in place of the sign-in page,
// with Retry to load it again; no way "back" to the page that failed, nor Log out before the
// sign-in, and Escape does nothing. Once the server is up, Retry shows the sign-in page.
TEST(WebviewFlowPage, ASignInPageThatCannotBeLoadedAtTheStartCanBeRetried)
{
    FlowRig rig;
    const int port = closedPort();
    rig.args.authUrl = "http://127.0.0.1:" + std::to_string(port) + "/login";
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
    EXPECT_FALSE(page.isLoaderShown());
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(shownButton(page, "To sign-in"), nullptr);
    EXPECT_EQ(shownButton(page, "Log out"), nullptr);
    QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
    page.handleEscape();
    EXPECT_FALSE(started.wait(kQuietWindow));
    EXPECT_EQ(failureShown(page), "unreachable 0");

    httplib::Server server;
    server.Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>sign in</title>", "text/html");
    });
    ASSERT_TRUE(server.bind_to_port("127.0.0.1", port));
    std::thread thread([&] { server.listen_after_bind(); });
    tap(shownButton(page, "Retry"));
    EXPECT_TRUE(loaded(page, "/login"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && page.webPage().title() == "sign in"; },
                                kWaitLimit));
    server.stop();
    thread.join();
}

// A sign-in page whose certificate the configuration does not hold is refused, and the page
// says so in its own words, never with the engine's warning page.
TEST(WebviewFlowPage, ARefusedCertificateGetsOurMessage)
{
    const HttpsSite site("sign in");
    ASSERT_TRUE(site.port > 0);
    FlowRig rig;
    rig.args.authUrl = "https://127.0.0.1:" + std::to_string(site.port) + "/login";
    rig.args.certificate = pem("other.pem").toStdString();
    WebviewFlowPage page(rig.args);
    page.resize(800, 600);
    page.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "untrusted 0"; }, kWaitLimit));
    EXPECT_NE(page.webPage().title(), "sign in");
}

// A load the engine cannot take on to its address (another site's redirect to an invalid address,
// or one redirect too many) is no fault of the connection: the message names what happened, with
// the engine's error, and not a server that could not be reached.
TEST(WebviewFlowPage, AnAddressTheEngineCannotOpenGetsOurMessageNamingIt)
{
    const struct
    {
        const char* name;
        std::function<std::string(const LoopbackSites&)> address;
        const char* shown;
    } cases[] = {
        {"a redirect to an invalid address",
         [](const LoopbackSites& sites) { return withParameter(sites.foreignUrl("/bounce"), "to", "http://[::1").toStdString(); },
         "badAddress -303"},
        {"redirects without end", [](const LoopbackSites& sites) { return sites.foreignUrl("/loop"); }, "badAddress -310"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        page.webPage().load(QUrl(QString::fromStdString(c.address(rig.sites))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.shown; }, kWaitLimit))
            << failureShown(page).toStdString();
        EXPECT_NE(shownButton(page, "Retry"), nullptr);
    }
}

// A loopback server that reads each request and closes the connection without an answer; it
// counts the POSTs it was sent.
class SilentSite
{
public:
    SilentSite()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd waiting{m_socket, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0)
                    continue;
                const int connection = ::accept(m_socket, nullptr, nullptr);
                if (connection < 0)
                    continue;
                pollfd reading{connection, POLLIN, 0};
                char start[5] = {};
                if (::poll(&reading, 1, 2000) > 0 && ::recv(connection, start, 4, MSG_WAITALL) == 4) {
                    if (std::string_view(start, 4) == "POST")
                        ++posts;
                    if (closing != Closing::atOnce)
                        readHead(connection);
                    ++requests;
                }
                if (closing == Closing::reset) {
                    const linger abrupt{1, 0};
                    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
                }
                ::close(connection);
            }
        });
    }
    ~SilentSite()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // How a connection is closed once its request came: as soon as it began (the rest unread),
    // once its head was read (an empty answer), or with a reset.
    enum class Closing
    {
        atOnce,
        emptyAnswer,
        reset
    };
    std::atomic<Closing> closing{Closing::atOnce};
    std::atomic<int> posts{0};
    std::atomic<int> requests{0}; // that began to come
    int port = -1;

private:
    static void readHead(int connection)
    {
        std::string head;
        char chunk[512];
        pollfd reading{connection, POLLIN, 0};
        while (head.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, 2000) > 0) {
            const auto got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            head.append(chunk, static_cast<std::size_t>(got));
        }
    }

    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The value of the form's field on screen, or "none" where the page has no such field.
std::string fieldValue(WebviewFlowPage& page)
{
    // held by the answer too: a document that never answers is answered for as its page goes
    const auto value = std::make_shared<std::optional<QString>>();
    page.webPage().runJavaScript(QStringLiteral("(function () { const f = document.getElementById('field');"
                                                " return f ? f.value : 'none'; })()"),
                                 [value](const QVariant& answer) { *value = answer.toString(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return value->has_value(); }, kWaitLimit));
    return value->value_or(QString()).toStdString();
}

// Whether the form's field has the page's keyboard.
bool fieldFocused(WebviewFlowPage& page)
{
    const auto focused = std::make_shared<std::optional<bool>>();
    page.webPage().runJavaScript(QStringLiteral("document.activeElement && document.activeElement.id === 'field'"),
                                 [focused](const QVariant& answer) { *focused = answer.toBool(); });
    return QTest::qWaitFor([&] { return focused->has_value(); }, kWaitLimit) && **focused;
}

// Types a PIN into the form on screen and sends it, as the user does.
void sendForm(WebviewFlowPage& page)
{
    page.webPage().runJavaScript(
        QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].submit();"));
}

// A form whose post failed (the server's error without a page, or no answer at all) is never
// sent again by the page: Retry, the back bar, Escape and Alt+Left each load the page that held
// the form afresh, empty, for the user to send again; the server sees one POST per sending.
// So it is for the sign-in form posted to the sign-in page's own address, for one posted to
// another server, and for the dashboard's change-PIN form.
TEST(WebviewFlowPage, AFailedPostIsNeverSentAgainAndEveryWayBringsItsFormBackEmpty)
{
    const struct
    {
        const char* name;
        bool silent;   // posted to a server that gives no answer
        bool signedIn; // the change-PIN form of the dashboard, else the sign-in form
        const char* said;
    } cases[] = {
        {"the sign-in form, a server error without a page", false, false, "http 500"},
        {"the sign-in form, no answer", true, false, "unreachable 0"},
        {"the change-PIN form, a server error without a page", false, true, "http 500"},
        {"the change-PIN form, no answer", true, true, "unreachable 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        SilentSite silent;
        ASSERT_GT(silent.port, 0);
        const std::string to = c.silent ? "to=" + silent.url("/signin") : "";
        const QString form = c.signedIn ? "/pin" : "/signin";
        rig.args.authUrl = rig.sites.trustedUrl("/signin?" + (c.signedIn ? "" : to));
        rig.args.changePinUrl = rig.sites.trustedUrl("/pin?t={access_token}&" + (c.signedIn ? to : ""));
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        if (c.signedIn) {
            signInThroughTheRedirect(rig, page);
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
            ASSERT_TRUE(loaded(page, form));
        }
        const auto posts = [&] { return int(c.silent ? silent.posts : rig.sites.posts); };

        const std::pair<const char*, std::function<void()>> ways[] = {
            {"Retry", [&] { tap(shownButton(page, "Retry")); }},
            {"Escape", [&] { page.handleEscape(); }},
            {"Alt+Left",
             [&] {
                 ASSERT_NE(QApplication::focusWidget(), nullptr);
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
             }},
            {"the back bar", [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); }},
            {"the message's way back", [&] { tap(shownButton(page, c.signedIn ? "To the dashboard" : "To sign-in")); }},
        };
        int sent = 0;
        for (const auto& [way, press] : ways) {
            SCOPED_TRACE(way);
            const bool home = !c.signedIn && !c.silent; // the form posted to the home page's own address
            if ((way == std::string_view("the back bar") || way == std::string_view("the message's way back")) && home)
                continue; // neither is shown where the home page itself failed
            ASSERT_EQ(fieldValue(page), "");
            sendForm(page);
            ++sent;
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.said; }, kWaitLimit));
            EXPECT_EQ(posts(), sent);
            EXPECT_EQ(backShown(page), !home);
            press();
            // back to a page with an empty form: the one that held it, or the dashboard
            const bool toDashboard = c.signedIn && way != std::string_view("Retry");
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return failureShown(page).isEmpty() && !page.webPage().isLoading()
                           && page.webPage().url().path() == (toDashboard ? "/index.html" : form);
                },
                kWaitLimit));
            EXPECT_EQ(posts(), sent);
            if (toDashboard) {
                page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
                ASSERT_TRUE(loaded(page, form));
            }
        }
        EXPECT_EQ(fieldValue(page), "");
        EXPECT_EQ(posts(), sent);
    }
}

// Under the application's press guard, a press meant for our message never lands on the page
// that takes its place: the second of two presses of Retry, or of two Enters, reaches neither
// the form's button that now lies where Retry was nor its field that took the keyboard, and
// sends nothing; a press once the page has settled sends the form as always.
TEST(WebviewFlowPage, ASecondPressOfRetryReachesNothingOfThePageThatTakesItsPlace)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Enter twice" : "two clicks");
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/signin?big=1");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        ASSERT_EQ(rig.sites.posts, 1);
        now += std::chrono::seconds(1); // the user reads the message
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        QWindow* window = page.windowHandle();
        const QPoint at = retry->mapTo(&page, retry->rect().center());
        if (byKey) {
            ASSERT_TRUE(retry->hasFocus());
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        }
        // the form's page is back, its button where Retry was, its field with the keyboard
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == inThePage(page) && fieldFocused(page); }, kWaitLimit));
        if (byKey) {
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 300;
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        }
        QTest::qWait(500); // a post under way would reach the server by now
        EXPECT_EQ(rig.sites.posts, 1) << "the page's form was sent by a press meant for Retry";
        now += std::chrono::seconds(1);
        if (byKey)
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.posts == 2; }, kWaitLimit)) << "a deliberate press sent nothing";
    }
}

// "Login failed", our message over the sign-in page, closed with Return or the keypad's Enter
// held down: the key's repeats (as the window system sends them, each a release and a press
// marked as repeats) and its release reach nothing once the message has gone, least of all the
// page's "Sign in" button, which has the keyboard again: the form is not sent again with its
// one-time code. The next press, once the key is up, sends it as always.
TEST(WebviewFlowPage, AKeyHeldOverOurMessageDoesNotPressThePageBelowOnceTheMessageCloses)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const auto& k : test_support::kEnterKeys) {
        SCOPED_TRACE(k.name);
        FlowRig rig;
        rig.repository.activateAnswer = authentication::ActivationFailure{}; // the SDK refuses the sign-in
        rig.args.authUrl = rig.sites.trustedUrl("/signin?big=1");
        app::Navigator navigator;
        app::PopupService popups(navigator, Qt::darkBlue);
        rig.args.showSignInFailed = [&] { popups.showSingleButtonPopup("Login failed", "Contact support", {}); };
        QPointer<WebviewFlowPage> page;
        app::Route home;
        home.name = QStringLiteral("signIn");
        home.build = [&] { return page = new WebviewFlowPage(rig.args); };
        navigator.push(std::move(home));
        navigator.resize(800, 600);
        navigator.show();
        navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
        ASSERT_TRUE(loaded(*page, "/signin"));
        // the user's "Sign in" has the keyboard; the bank's answer leads to the redirect, refused
        page->webPage().runJavaScript(QStringLiteral("document.querySelector('button').focus();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(*page)->hasFocus(); }, kWaitLimit));
        page->webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token="
                                                         + testTokenFor("demobank", "10004") + "&code=c1")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.currentRouteName() == "SingleButtonPopup"; }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.topWidget()->isAncestorOf(QApplication::focusWidget()); }));
        now += std::chrono::seconds(1); // the user reads the message

        QWindow* window = navigator.windowHandle();
        const QString text = QStringLiteral("\r");
        qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text);
        ASSERT_EQ(navigator.currentRouteName(), "signIn") << "the message did not close on the key";
        ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(*page)->hasFocus(); }));
        now += std::chrono::milliseconds(660); // the keyboard's repeat delay
        for (int i = 0; i < 12; ++i) {
            qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text, true);
            qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text, true);
            now += std::chrono::milliseconds(40);
            QTest::qWait(40);
        }
        qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text);
        QTest::qWait(1000); // a post under way would reach the server by now
        EXPECT_EQ(rig.sites.posts, 0) << "the held key pressed the page's Sign in";
        EXPECT_EQ(navigator.currentRouteName(), "signIn");

        now += std::chrono::seconds(1);
        qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text);
        qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.posts == 1; }, kWaitLimit)) << "a fresh press sent nothing";
    }
}

// A press of Retry while the previous Retry's load of the form's page is still on its way asks
// for that page again; neither sends the failed form again.
TEST(WebviewFlowPage, RetryPressedAgainWhileItsLoadIsOnItsWaySendsNoFormAgain)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/signin");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    ASSERT_EQ(rig.sites.posts, 1);

    rig.sites.formDelayMs = 3000;
    QAbstractButton* retry = shownButton(page, "Retry");
    tap(retry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().isLoading(); }, kWaitLimit));
    tap(retry); // the message stays until a page is shown
    rig.sites.formDelayMs = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rig.sites.posts > 1 || (failureShown(page).isEmpty() && !page.webPage().isLoading()); }, kWaitLimit));
    EXPECT_EQ(page.webPage().url().path(), "/signin");
    EXPECT_EQ(fieldValue(page), "");
    EXPECT_EQ(rig.sites.posts, 1);
}

// The identity server refuses a sign-in with a page of its own ("Wrong PIN: 4 tries left"): the
// page shows it as the server sent it, with Retry below it, and nothing sends the refused PIN
// again: neither Escape, Alt+Left, Retry, the web view's own reload (each brings back the
// sign-in form, empty), the back bar of a later page, which loads the sign-in page afresh, nor
// Retry after the view's own way back through the history to it.
TEST(WebviewFlowPage, AServersOwnPageForARefusedPostIsShownAndNothingPostsItAgain)
{
    FlowRig rig;
    rig.sites.postStatus = 401;
    rig.sites.postAnswersPage = true;
    rig.args.authUrl = rig.sites.trustedUrl("/signin");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    const auto refused = [&] {
        ASSERT_EQ(fieldValue(page), "");
        QSignalSpy finished(&page.webPage(), &QWebEnginePage::loadFinished);
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitLimit));
        EXPECT_EQ(page.webPage().title(), "Wrong PIN: 4 tries left");
        EXPECT_EQ(failureShown(page), "");
        EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit))
            << "the server's page without a way on";
    };
    const auto signInPageBack = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "/signin"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/signin"));
        EXPECT_EQ(fieldValue(page), "");
    };

    // the server's page stands at the sign-in page's own address: each way back brings the
    // form back, empty, with a GET
    const std::function<void()> waysBack[] = {
        [&] { page.handleEscape(); },
        [&] { QTest::keyClick(inThePage(page), Qt::Key_Left, Qt::AltModifier); },
        [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); },
        [&] { tap(shownButton(page, "Retry")); },
        [&] { page.webPage().triggerAction(QWebEnginePage::Reload); }, // as the web view's menu did
    };
    int sent = 0;
    for (const auto& back : waysBack) {
        refused();
        ++sent;
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit)) << "no way back from the server's page";
        back();
        signInPageBack();
        EXPECT_FALSE(backShown(page)) << "the sign-in page is home";
        EXPECT_EQ(rig.sites.posts, sent);
    }

    // the back bar of a later page, whose home entry is the refused post's
    refused();
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    signInPageBack();
    EXPECT_EQ(rig.sites.posts, ++sent);

    // the engine's entry of the refused post, which it will not send again from the history
    // without the user: Retry, as the message says, loads its address afresh
    refused();
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    page.webPage().history()->goToItem(page.webPage().history()->backItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
    tap(shownButton(page, "Retry"));
    signInPageBack();
    EXPECT_EQ(rig.sites.posts, ++sent);
}

// The engine's hidden page of a failed load writes a deprecation notice on its console; the
// terminal stays quiet about it, while the pages' own console messages go on as before.
TEST(WebviewFlowPage, TheEnginesErrorPageLeavesTheConsoleQuiet)
{
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category) == QLatin1String("js"))
                messages.append(message);
        });
    {
        FlowRig rig;
        rig.args.authUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/login";
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
        ASSERT_TRUE(loaded(page, "/help"));
        page.webPage().runJavaScript(QStringLiteral("console.warn('the page speaks');"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return messages.contains(QStringLiteral("the page speaks")); }, kWaitLimit));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList{QStringLiteral("the page speaks")});
}


// Waits until `site` has been sent `count` requests of the kind and the page still waits.
bool waitingFor(WebviewFlowPage& page, const std::atomic<int>& requests, int count)
{
    return QTest::qWaitFor([&] { return requests == count && page.webPage().isLoading(); }, kWaitLimit);
}

// A form posted to a server that takes it and never answers: the page waits the time a bank
// login waits, no longer, and then says there was no answer, with Retry and the way back.
// The server may have taken the form: Retry and the way back each bring the form back,
// empty, with a GET, for the user to send again or not; neither sends it again.
TEST(WebviewFlowPage, AFormPostThatGetsNoAnswerEndsInOurMessageAfterTheTimeOut)
{
    const struct
    {
        const char* name;
        bool signedIn; // the dashboard's change-PIN form, else the sign-in form
    } cases[] = {{"the sign-in form", false}, {"the change-PIN form", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HangingSite hanging;
        ASSERT_GT(hanging.port, 0);
        FlowRig rig;
        const std::string to = "to=" + hanging.url("/signin");
        const QString form = c.signedIn ? "/pin" : "/signin";
        rig.args.authUrl = rig.sites.trustedUrl("/signin?" + (c.signedIn ? "" : to));
        rig.args.changePinUrl = rig.sites.trustedUrl("/pin?t={access_token}&" + (c.signedIn ? to : ""));
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        if (c.signedIn) {
            signInThroughTheRedirect(rig, page);
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
            ASSERT_TRUE(loaded(page, form));
        }
        const QString wayBack = c.signedIn ? "To the dashboard" : "To sign-in";
        for (const QString& way : {QStringLiteral("Retry"), wayBack}) {
            SCOPED_TRACE(way.toStdString());
            const int sent = hanging.posts + 1;
            ASSERT_EQ(fieldValue(page), "");
            sendForm(page);
            ASSERT_TRUE(waitingFor(page, hanging.posts, sent));
            // short of the time-out the page still waits
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
            QTest::qWait(200);
            EXPECT_TRUE(page.webPage().isLoading());
            EXPECT_EQ(failureShown(page), "");
            rig.clock.advance(std::chrono::seconds(1));
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
            EXPECT_FALSE(page.webPage().isLoading());
            EXPECT_FALSE(page.isLoaderShown());
            ASSERT_NE(shownButton(page, "Retry"), nullptr);
            ASSERT_NE(shownButton(page, wayBack), nullptr);
            tap(shownButton(page, way));
            const QString to = way == "Retry" ? form : c.signedIn ? QStringLiteral("/index.html") : form;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return failureShown(page).isEmpty() && !page.webPage().isLoading()
                           && page.webPage().url().path() == to;
                },
                kWaitLimit));
            if (to != form) {
                page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
                ASSERT_TRUE(loaded(page, form));
            }
            EXPECT_EQ(hanging.posts, sent);
        }
    }
}

// A page that gets no answer gives way to our message after the same time: the sign-in page
// at the start (Retry only: nothing lies behind it), and a page opened from the dashboard,
// whose way back leaves the dashboard as it still is on screen, without loading it again.
// Retry asks for the page again.
TEST(WebviewFlowPage, APageThatGetsNoAnswerEndsInOurMessageAfterTheTimeOut)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    {
        FlowRig rig;
        rig.args.authUrl = hanging.url("/login");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
        EXPECT_EQ(shownButton(page, "To sign-in"), nullptr);
        EXPECT_EQ(shownButton(page, "Log out"), nullptr);
        EXPECT_FALSE(backShown(page));
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 2));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    }

    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    const int visits = rig.sites.dashboardVisits;
    page.webPage().load(QUrl(QString::fromStdString(hanging.url("/help"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 3));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    EXPECT_TRUE(backShown(page));
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 4));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    tap(shownButton(page, "To the dashboard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_FALSE(page.webPage().isLoading());
    EXPECT_EQ(page.webPage().shownUrl().path(), "/index.html");
    EXPECT_EQ(page.webPage().title(), "dashboard");
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// Another site's page that tries to reach the redirect address ends nothing, and the try that
// is refused (by the page's document or by the web page) leaves that page as it was: loaded, no
// cover over it, its own scripts going on (to its end, where the try did not cut its parsing
// short as a form's sending or a navigation that went out does), and no word of a server that
// did not answer once the time a load may take has passed. Whichever way it tries, as it is
// parsed or once it has loaded.
TEST(WebviewFlowPage, AnotherSitesPageWhoseTryOfTheRedirectAddressIsRefusedStaysLoaded)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> parameters; // "{to}" the redirect address,
                                                                     // "{bounce}" its server's redirect there
        bool parsedToTheEnd;
    } cases[] = {
        {"a link", {{"link", "{to}"}}, true},
        {"a meta refresh", {{"meta", "{to}"}, {"metaDelay", "0"}}, true},
        {"a script while the page is parsed", {{"parse", "{to}"}}, true},
        {"a sandboxed frame", {{"frame", "{to}"}}, true},
        {"a form posted while the page is parsed", {{"form", "{to}"}, {"formMethod", "post"}}, false},
        {"a form sent with a GET while the page is parsed", {{"form", "{to}"}, {"formMethod", "get"}}, false},
        {"its server's redirect answering its script", {{"parse", "{bounce}"}}, false},
        {"its server's redirect answering its form", {{"form", "{bounce}"}, {"formMethod", "post"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        QSignalSpy redirects(&page.webPage(), &FlowWebPage::iamRedirect);
        const std::string to = rig.redirectUri + "#access_token=t&code=evil";
        const std::string bounce = withParameter(rig.sites.foreignUrl("/bounce"), "to", to).toStdString();
        std::string address = rig.sites.foreignUrl("/tries?mark=1");
        for (const auto& [name, value] : c.parameters) {
            const std::string written = value == std::string("{to}") ? to : value == std::string("{bounce}") ? bounce : value;
            address += std::string("&") + name + "=" + QUrl::toPercentEncoding(QString::fromStdString(written)).toStdString();
        }
        page.webPage().load(QUrl(QString::fromStdString(address)));
        const auto timerRan = [&] {
            std::optional<QString> value;
            page.webPage().runJavaScript(QStringLiteral("String(document.documentElement.dataset.timer)"),
                                         [&](const QVariant& answer) { value = answer.toString(); });
            return QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit) && value == "ran";
        };
        const auto loadedThere = [&] {
            return page.webPage().url().port() == rig.sites.foreignPort && !page.webPage().isLoading()
                   && shownButton(page, "Stop") == nullptr && timerRan();
        };
        EXPECT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit)) << "loading " << page.webPage().isLoading();
        EXPECT_EQ(page.webPage().title() == "parsed to the end", c.parsedToTheEnd);
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page).toStdString(), "");
        EXPECT_TRUE(loadedThere());
        EXPECT_TRUE(redirects.isEmpty());
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// Another site's page whose form, sent to the redirect address while the page is parsed, is
// refused ends its load however its load began: also where it comes again at the address on
// screen (a load or a reload of the same page, where the engine's address never changes), and
// where it comes over our message of a load before it that got no answer, which it replaces.
TEST(WebviewFlowPage, AnotherSitesPageCutShortByItsRefusedFormEndsItsLoadHoweverItCame)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QSignalSpy redirects(&page.webPage(), &FlowWebPage::iamRedirect);
    const QUrl formPage(withParameter(rig.sites.foreignUrl("/tries"), "form", rig.redirectUri + "#access_token=t&code=evil")
                        + "&formMethod=post&mark=1");
    // the timer of a document that came since the mark of the one before
    const auto timerRan = [&] {
        std::optional<QString> value;
        page.webPage().runJavaScript(
            QStringLiteral("String(document.documentElement.dataset.timer) + String(document.documentElement.dataset.before)"),
            [&](const QVariant& answer) { value = answer.toString(); });
        return QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit) && value == "ranundefined";
    };
    const auto markDocument = [&] {
        std::optional<QVariant> done;
        page.webPage().runJavaScript(QStringLiteral("document.documentElement.dataset.before = 'yes'"),
                                     [&](const QVariant& answer) { done = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, kWaitLimit));
    };
    const auto loadedThere = [&] {
        return page.webPage().url() == formPage && !page.webPage().isLoading() && shownButton(page, "Stop") == nullptr
               && failureShown(page).isEmpty() && timerRan();
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"loaded again at its own address",
         [&] {
             page.webPage().load(formPage);
             ASSERT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit));
             markDocument();
             page.webPage().load(formPage);
         }},
        {"reloaded",
         [&] {
             page.webPage().load(formPage);
             ASSERT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit));
             markDocument();
             page.webPage().triggerAction(QWebEnginePage::Reload);
         }},
        {"over the message of a load that got no answer",
         [&] {
             const int asked = hanging.gets;
             page.webPage().load(QUrl(QString::fromStdString(hanging.url("/offers"))));
             ASSERT_TRUE(waitingFor(page, hanging.gets, asked + 1));
             rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
             ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
             page.webPage().load(formPage);
         }},
    };
    for (const auto& [way, arrive] : ways) {
        SCOPED_TRACE(way);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
        ASSERT_TRUE(loaded(page, "/login"));
        arrive();
        EXPECT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit))
            << "loading " << page.webPage().isLoading() << ", message " << failureShown(page).toStdString();
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(300);
        EXPECT_TRUE(loadedThere()) << "message " << failureShown(page).toStdString();
        EXPECT_EQ(page.webPage().title().toStdString(), "tries");
    }
    EXPECT_TRUE(redirects.isEmpty());
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// A document cut short by its refused form says so from its own script, a moment later. A page
// the application loads meanwhile (let through, its request out or about to go out) is no
// answer that document reported: the report does not stop it, and it comes.
TEST(WebviewFlowPage, ALoadAskedForWhileACutShortDocumentReportsItComes)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const QUrl formPage(withParameter(rig.sites.foreignUrl("/tries"), "form", rig.redirectUri + "#access_token=t&code=evil")
                        + "&formMethod=post&mark=1");
    const QUrl next(QString::fromStdString(rig.sites.foreignUrl("/ad")));
    // the application asks for the next page as soon as the document to be cut short shows
    bool asked = false;
    QObject::connect(&page.webPage(), &QWebEnginePage::titleChanged, &page, [&](const QString& title) {
        if (title == "tries" && !asked) {
            asked = true;
            page.webPage().load(next);
        }
    });
    const auto documentAt = [&] {
        std::optional<QString> value;
        page.webPage().runJavaScript(QStringLiteral("location.pathname + ' ' + document.readyState"),
                                     [&](const QVariant& answer) { value = answer.toString(); });
        return QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit) ? *value : QString();
    };
    page.webPage().load(formPage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return documentAt() == "/ad complete"; }, kWaitLimit)) << documentAt().toStdString();
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// The sign-in page of the rigs below: its form, with a field and a button that fills the page,
// is posted to "/heldpost", which answers once let go with the server's redirect to the redirect
// address, carrying a token of the test user.
std::string heldSignIn(const FlowRig& rig)
{
    const std::string redirect = rig.redirectUri + "#access_token=" + testTokenFor("demobank", "10004") + "&code=good";
    const std::string action = withParameter("/heldpost", "to", redirect).toStdString();
    return withParameter(rig.sites.trustedUrl("/signin"), "to", action).toStdString() + "&big=1";
}

// The sign-in page's document kept busy for `milliseconds` by its own script, as a heavy page is:
// the engine ends the form's load as the server's redirect comes, and the document's word on it
// comes once the script is done.
void keepDocumentBusy(WebviewFlowPage& page, int milliseconds)
{
    page.webPage().runJavaScript(
        QStringLiteral("setTimeout(function () { var t = Date.now(); while (Date.now() - t < %1) {} }, 0);")
            .arg(milliseconds));
    QTest::qWait(300);
}

// The sign-in page's document kept busy until the test lets it go, however long the test's steps
// take meanwhile on a busy machine: its script waits for a request of its own to "/held", which
// the server answers once `rig.sites.held` is false again.
void holdDocument(WebviewFlowPage& page, FlowRig& rig)
{
    rig.sites.held = true;
    const int visits = rig.sites.heldVisits;
    page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { var x = new XMLHttpRequest();"
                                                " x.open('GET', '/held', false); x.send(); }, 0);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits == visits + 1; }, kWaitLimit));
}

// The sign-in form sent, the server's redirect to the redirect address come, and the sign-in
// page's document, busy (by `makeBusy`), yet to say whether that redirect answered its form.
void untilTheDocumentsWord(WebviewFlowPage& page, FlowRig& rig, const std::function<void()>& makeBusy,
                           const char* meanwhile = "")
{
    rig.sites.postHeld = true;
    const int posts = rig.sites.heldPosts;
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == posts + 1; }, kWaitLimit));
    page.webPage().runJavaScript(QString::fromLatin1(meanwhile));
    makeBusy();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.sites.postHeld = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit)); // the server's answer came
}

// The same, the document busy for `busyMilliseconds` by its own script.
void untilTheDocumentsWord(WebviewFlowPage& page, FlowRig& rig, int busyMilliseconds, const char* meanwhile = "")
{
    untilTheDocumentsWord(page, rig, [&] { keepDocumentBusy(page, busyMilliseconds); }, meanwhile);
}

// The same, the document held busy (holdDocument) until the test sets `rig.sites.held` false.
void untilTheDocumentsWordHeld(WebviewFlowPage& page, FlowRig& rig)
{
    untilTheDocumentsWord(page, rig, [&] { holdDocument(page, rig); });
}

// The server's redirect that answers the sign-in form is reported once the page's document says
// it still stands where the form left it, which a busy document says late, after the engine
// ended the form's load. The cover of the form's sending stays meanwhile: nothing under it can
// be pressed (a second press would send the form again, a second sign-in). The page does not
// move under the cover either, where it takes its form's address in place while the form is
// out (its back bar comes once the wait is over).
TEST(WebviewFlowPage, TheSignInWaitsUnderItsCoverForTheDocumentsWordOnTheServersRedirect)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* meanwhile; // the page's script while the form is out
    } cases[] = {
        {"a busy document", ""},
        {"the form's address taken in place", "history.pushState(null, '', document.forms[0].action);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.args.authUrl = heldSignIn(rig);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
        auto* view = page.findChild<QWebEngineView*>();
        const int top = view->mapTo(&page, QPoint()).y();
        ASSERT_FALSE(backShown(page));

        rig.sites.postHeld = true;
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
        page.webPage().runJavaScript(QString::fromLatin1(c.meanwhile));
        holdDocument(page, rig);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(view->mapTo(&page, QPoint()).y(), top);
        rig.sites.postHeld = false;
        QTest::qWait(500); // the server's redirect came (the document, held, cannot give its word meanwhile)
        ASSERT_TRUE(reported.isEmpty());
        EXPECT_TRUE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(view->mapTo(&page, QPoint()).y(), top);
        // a press where the form's button lies, and Enter
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Return);
        rig.sites.held = false; // the document is done, and gives its word
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        QTest::qWait(1000); // a second sending would be answered by now
        EXPECT_EQ(rig.sites.heldPosts, 1);
        EXPECT_EQ(reported.size(), 1);
        EXPECT_EQ(failureShown(page), "");
    }
}

// The web page's renderer kills the process (the engine gives its id), as a crash or the
// system's out-of-memory killer does.
void killRenderer(WebviewFlowPage& page)
{
    const qint64 renderer = page.webPage().renderProcessPid();
    ASSERT_GT(renderer, 0);
    QSignalSpy gone(&page.webPage(), &QWebEnginePage::renderProcessTerminated);
    ::kill(static_cast<pid_t>(renderer), SIGKILL);
    ASSERT_TRUE(gone.wait(kWaitLimit));
}

// Wherever the page's renderer goes, or its document stops answering, the page says that the
// page stopped working, with Retry, which loads the sign-in page afresh, and the way back where
// there is one; the message takes the keyboard. A redirect the server sent before the renderer
// went is never reported on the word of no document, nor once the page gave its document up.
TEST(WebviewFlowPage, ARendererThatGoesOrStallsLeavesOurMessageAndAWayOn)
{
    enum class Moment
    {
        pageLoaded,
        formOut,
        beforeTheDocumentsWord,
        documentStalled,
        underTheCover,
        overOurMessage,
        overUnreachable,
    };
    const struct
    {
        const char* name;
        Moment moment;
        bool wayBack; // besides Retry
    } cases[] = {
        {"the sign-in page loaded", Moment::pageLoaded, false},
        {"its form out", Moment::formOut, true},
        {"the server's redirect come, before the document's word", Moment::beforeTheDocumentsWord, true},
        {"the document stalled after the server's redirect", Moment::documentStalled, true},
        {"a page's load under the cover", Moment::underTheCover, true},
        {"our message over the page", Moment::overOurMessage, true},
        {"our message for a server that cannot be reached", Moment::overUnreachable, true},
    };
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(page, "/signin"));
        ASSERT_EQ(failureShown(page), "");
        switch (c.moment) {
        case Moment::pageLoaded:
            killRenderer(page);
            break;
        case Moment::formOut:
            rig.sites.postHeld = true;
            sendForm(page);
            ASSERT_TRUE(waitingFor(page, rig.sites.heldPosts, rig.sites.heldPosts + 1));
            killRenderer(page);
            break;
        case Moment::beforeTheDocumentsWord:
            untilTheDocumentsWord(page, rig, 20000);
            killRenderer(page);
            break;
        case Moment::documentStalled:
            untilTheDocumentsWordHeld(page, rig); // its word comes once `held` is let go below
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
            QTest::qWait(200);
            EXPECT_EQ(failureShown(page), "");
            rig.clock.advance(std::chrono::seconds(1));
            break;
        case Moment::underTheCover:
            rig.sites.held = true;
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, rig.sites.heldVisits + 1));
            ASSERT_TRUE(coverShown(page));
            killRenderer(page);
            break;
        case Moment::overOurMessage:
            // a page that got no answer: the message offers the sign-in page still behind it
            rig.sites.held = true;
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, rig.sites.heldVisits + 1));
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
            // the document answers, however long that takes: the server is late
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
            rig.clock.advance(kQuestionTime); // the question's time, over, ends nothing
            ASSERT_EQ(failureShown(page), "noAnswer 0");
            killRenderer(page);
            break;
        case Moment::overUnreachable:
            page.webPage().load(QUrl(QStringLiteral("http://127.0.0.1:%1/help").arg(test::closedPort())));
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
            killRenderer(page);
            break;
        }
        // a message that stands for a failed load keeps what it says when the page behind it goes
        const QString said = c.moment == Moment::overOurMessage    ? QStringLiteral("noAnswer 0")
                             : c.moment == Moment::overUnreachable ? QStringLiteral("unreachable 0")
                                                                   : QStringLiteral("pageStopped 0");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == said; }, kWaitLimit));
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(page.isLoaderShown());
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->hasFocus());
        QAbstractButton* back = shownButton(page, "To sign-in");
        EXPECT_EQ(back != nullptr, c.wayBack);
        // what the server or the document says late ends nothing
        rig.sites.held = false;
        rig.sites.postHeld = false;
        QTest::qWait(c.moment == Moment::documentStalled ? kQuietWindow : 300); // the document's word comes once let go
        EXPECT_TRUE(reported.isEmpty());
        EXPECT_EQ(failureShown(page), said);
        // Retry, or the way back where there is one (never the page the renderer left behind)
        tap(back != nullptr && c.moment != Moment::formOut ? back : retry);
        ASSERT_TRUE(loaded(page, "/signin"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_EQ(fieldValue(page), "");
    }
    // the page works as before: the sign-in form is sent and the server's redirect reported
    const int posts = rig.sites.heldPosts;
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, kWaitLimit));
    EXPECT_EQ(rig.sites.heldPosts, posts + 1);
}

// Signed in, the page's renderer goes as the dashboard's first load is under the white cover, on
// the dashboard loaded, and on the change-PIN page: our message each time. The dashboard's address
// holds the one-time password of the sign-in, which went out with its request: it is never asked
// for again, so the message offers no Retry, only Log out (a new sign-in), and says so. From the
// change-PIN page the way back leads to the dashboard (Escape twice, once).
TEST(WebviewFlowPage, ARendererThatGoesOnTheDashboardLeavesOurMessageAndAWayOn)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const auto neverAskedAgain = [&](WebviewFlowPage& page, FlowRig& rig, const std::atomic<int>& visits) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0\n\nsign in again"; }, kWaitLimit));
        EXPECT_FALSE(page.isLoaderShown());
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(shownButton(page, "Retry"), nullptr);
        QAbstractButton* logout = shownButton(page, "Log out");
        ASSERT_NE(logout, nullptr);
        EXPECT_TRUE(logout->hasFocus());
        const int before = visits;
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::qWait(1000);
        EXPECT_EQ(visits, before);
        const int logouts = rig.logouts;
        tap(logout);
        EXPECT_EQ(rig.logouts, logouts + 1);
    };
    {
        SCOPED_TRACE("the dashboard's first load, under its white cover");
        FlowRig rig;
        rig.args.dashboardUrl = rig.sites.trustedUrl("/held#index.html?type=oneshot&loginotp={otp}&userId={userId}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
        rig.sites.held = true;
        const std::string redirect = rig.redirectUri + "#access_token=" + testTokenFor("demobank", "10004") + "&code=c9";
        page.webPage().load(QUrl(QString::fromStdString(redirect)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, kWaitLimit));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.isLoaderShown(); }, kWaitLimit));
        killRenderer(page);
        rig.sites.held = false;
        neverAskedAgain(page, rig, rig.sites.heldVisits);
        EXPECT_EQ(rig.sites.heldVisits, 1);
    }
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_EQ(rig.sites.dashboardVisits, 1);
    {
        SCOPED_TRACE("the dashboard loaded");
        killRenderer(page);
        neverAskedAgain(page, rig, rig.sites.dashboardVisits);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
    // the change-PIN page: Escape twice leads back to the dashboard once
    SCOPED_TRACE("the change-PIN page");
    FlowRig second;
    WebviewFlowPage pin(second.args);
    ASSERT_TRUE(shownActive(pin));
    ASSERT_TRUE(loaded(pin, "/login"));
    signInThroughTheRedirect(second, pin);
    ASSERT_TRUE(loaded(pin, "/index.html"));
    now += std::chrono::seconds(5);
    pin.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(pin, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(pin); }, kWaitLimit));
    killRenderer(pin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(pin) == "pageStopped 0"; }, kWaitLimit));
    EXPECT_TRUE(backShown(pin));
    EXPECT_NE(shownButton(pin, "Retry"), nullptr);
    now += std::chrono::seconds(5);
    pin.handleEscape();
    pin.handleEscape();
    ASSERT_TRUE(loaded(pin, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(pin).isEmpty(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(pin); }, kWaitLimit));
    EXPECT_FALSE(coverShown(pin));
}

// Sends the form on screen with its submit event, as the user's press does (submit() skips it).
void requestSubmit(WebviewFlowPage& page)
{
    page.webPage().runJavaScript(
        QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
}

// A page whose own script never ends (or ends only long after) holds its renderer, and with it
// every page of its site that would come after it. Retry and every way back lead on all the same
// within a few seconds: the document is asked first, and where it does not answer its renderer
// is ended and the page loaded afresh. The load it held is never the server's fault.
TEST(WebviewFlowPage, APageWhoseScriptNeverEndsCanAlwaysBeLeft)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class Press
    {
        retry,
        wayBack,
        escape,
        backBar
    };
    const struct
    {
        const char* name;
        const char* script; // started by the sign-in form's submit handler, or by the page loaded
        bool formOut;       // the sign-in form went, and the server's redirect came; else a page off home hangs
        Press press;
    } cases[] = {
        {"an endless script once the form went, Retry", "for (;;) {}", true, Press::retry},
        {"an endless script once the form went, the way back", "for (;;) {}", true, Press::wayBack},
        {"a script that ends 20 s later, once the form went, Escape",
         "var t = Date.now(); while (Date.now() - t < 20000) {}", true, Press::escape},
        {"an endless script of a page off home, its back bar", "for (;;) {}", false, Press::backBar},
        {"an endless script of a page off home, Escape", "for (;;) {}", false, Press::escape},
    };
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(page, "/signin"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        if (c.formOut) {
            page.webPage().runJavaScript(QStringLiteral("document.forms[0].addEventListener('submit', function () {"
                                                        " setTimeout(function () { %1 }, 500); });")
                                             .arg(QString::fromStdString(sayingItRuns(c.script))));
            const int posts = rig.sites.heldPosts;
            const int ran = rig.sites.scriptsRan;
            rig.sites.postHeld = true;
            requestSubmit(page);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == posts + 1; }, kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == ran + 1; }, kWaitLimit)); // the page's script runs
            rig.sites.postHeld = false;
            QTest::qWait(1000); // the server's redirect came; the document gives no word on it
            EXPECT_TRUE(coverShown(page));
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
            QTest::qWait(300);
            rig.clock.advance(kQuestionTime);
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        } else {
            const int ran = rig.sites.scriptsRan;
            page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns(c.script)}, {"ms", "300"}}));
            ASSERT_TRUE(loaded(page, "/box"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == ran + 1; }, kWaitLimit)); // its script runs
        }
        now += std::chrono::seconds(5);
        switch (c.press) {
        case Press::retry:
            tap(shownButton(page, "Retry"));
            break;
        case Press::wayBack:
            tap(shownButton(page, "To sign-in"));
            break;
        case Press::escape:
            page.handleEscape();
            break;
        case Press::backBar:
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            break;
        }
        QTest::qWait(300);
        rig.clock.advance(kQuestionTime); // the document did not answer its question
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page.webPage().url().path() == "/signin" && !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        EXPECT_EQ(fieldValue(page), "");
    }
    EXPECT_TRUE(reported.isEmpty());
    // the page works as before: the sign-in form is sent and the server's redirect reported
    sendForm(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.size() == 1; }, kWaitLimit));
}

// Escape over our message for a page whose document went silent: the sign-in page comes afresh,
// with nothing over it (the press guard's clock `now` moved on, so it is a press of its own).
void escapeToTheSignInPage(WebviewFlowPage& page, FlowRig& rig, std::chrono::milliseconds& now)
{
    now += std::chrono::seconds(5);
    page.handleEscape();
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    EXPECT_TRUE(loaded(page, "/login"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
}

// A load that the page's own renderer holds, its script never ending after the page sent itself
// on, gets no word from the server: after the page's time without an answer the document is
// asked, and where it does not answer either the message says that the page stopped working,
// never that the server did not answer; Retry leads on. One whose server is silent, the document
// answering, is the server's.
TEST(WebviewFlowPage, ALoadHeldByThePagesOwnScriptIsNeverTheServersFault)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const struct
    {
        const char* name;
        std::string script;
        const char* said;
        bool documentAnswers; // the page's question, asked once the load's time is over
    } cases[] = {
        {"the page's script never ends after it sent the window on",
         "location.href = '/help'; for (;;) {}", "pageStopped 0", false},
        {"the server never answers", "location.href = " + nlohmann::json(rig.sites.trustedUrl("/held")).dump() + ";",
         "noAnswer 0", true},
    };
    // the paths of the loads the engine says have started
    QStringList started;
    recordStarts(page, started);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.sites.held = true;
        started.clear();
        page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", c.script}, {"ms", "300"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return coverShown(page); }, kWaitLimit));
        // the page's script sent the window on (and, where it never ends, runs on)
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > 1 && started.back() != "/box"; }, kWaitLimit));
        QTest::qWait(300);
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        if (c.documentAnswers) // its answer comes before the question's time is over, however slowly
            EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.said; }, kWaitLimit));
        else
            QTest::qWait(300);
        rig.clock.advance(kQuestionTime);
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.said; }, kWaitLimit));
        rig.sites.held = false;
        escapeToTheSignInPage(page, rig, now);
    }
}

// A load that the page's own renderer holds, its script never ending after it sent the page on,
// stopped by Escape: the engine may go on saying that it loads, and the page, at rest again, stands
// over a document that no longer answers. The stop is a press of the user like any other: the
// document is asked, and where it does not answer our message says that the page stopped working;
// its way back leads on.
TEST(WebviewFlowPage, AStopOverAPageThatStoppedAnsweringEndsInOurMessage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QStringList started;
    recordStarts(page, started);
    page.webPage().load(
        boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("location.href = '/help'; for (;;) {}")}, {"ms", "300"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == 1; }, kWaitLimit)); // its script runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > 1 && started.back() == "/help"; }, kWaitLimit));
    ASSERT_TRUE(coverShown(page));
    now += std::chrono::seconds(5);
    page.handleEscape(); // Stop: the cover goes at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
    EXPECT_FALSE(page.pageLoad().waiting());
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    EXPECT_NE(shownButton(page, "Retry"), nullptr);
    escapeToTheSignInPage(page, rig, now);
}

// A question to the document left pending when the renderer went (its answer and its time-out)
// belongs to nothing that comes after: Retry's load, in a new renderer, has its whole time.
TEST(WebviewFlowPage, AQuestionLeftByARendererThatWentEndsNoLaterLoad)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    rig.sites.held = true;
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", "location.href = '/held'; for (;;) {}"}, {"ms", "300"}}));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    QTest::qWait(500);
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout); // the document is asked; it does not answer
    QTest::qWait(300);
    ASSERT_TRUE(coverShown(page));
    killRenderer(page); // by others, while the question is pending
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits >= 2 && page.webPage().isLoading(); }, kWaitLimit));
    ASSERT_TRUE(coverShown(page));
    rig.clock.advance(kQuestionTime); // Retry's load is 5 s old: it goes on under its cover
    QTest::qWait(500);
    EXPECT_TRUE(coverShown(page));
    EXPECT_TRUE(page.webPage().isLoading());
}

// Our message for a load asked for that never started (its renderer, ended, never went) stands for
// that load: Retry asks it again, also after a Retry stopped by Escape.
TEST(WebviewFlowPage, RetryOverALoadThatNeverStartedAsksForThatLoad)
{
    for (const bool stoppedOnce : {false, true}) {
        SCOPED_TRACE(stoppedOnce ? "Retry, Escape, Retry" : "Retry");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/held");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/held"));
        page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("for (;;) {}")}, {"ms", "300"}}));
        ASSERT_TRUE(loaded(page, "/box"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == 1; }, kWaitLimit)); // its script runs
        now += std::chrono::seconds(5);
        page.handleEscape(); // the way back to the sign-in page: the document is asked first
        QTest::qWait(300);
        // the document is silent and its renderer ended, which is not over before the load's time is
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0" && !coverShown(page); }, kWaitLimit));
        QTest::qWait(500); // the renderer went meanwhile
        const int visits = rig.sites.heldVisits;
        if (stoppedOnce) {
            // Retry, stopped by Escape before its load started
            now += std::chrono::seconds(5);
            tap(shownButton(page, "Retry"));
            now += std::chrono::seconds(5);
            page.handleEscape();
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0" && !coverShown(page); }, kWaitLimit));
            QTest::qWait(500);
        }
        // Retry: the sign-in page the message stands for
        now += std::chrono::seconds(5);
        tap(shownButton(page, "Retry"));
        QTest::qWait(300);
        rig.clock.advance(kQuestionTime);
        EXPECT_TRUE(loaded(page, "/held")) << page.webPage().url().toString().toStdString();
        EXPECT_GT(rig.sites.heldVisits, visits);
    }
}

// The page closed while its document is asked, while its renderer is being ended, or once it was.
TEST(WebviewFlowPage, APageClosedWhileItsDocumentIsAskedOrItsRendererEndsLeavesNothing)
{
    for (int moment = 0; moment < 3; ++moment) {
        SCOPED_TRACE(moment);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto page = std::make_unique<WebviewFlowPage>(rig.args);
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        page->webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("for (;;) {}")}, {"ms", "300"}}));
        ASSERT_TRUE(loaded(*page, "/box"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == 1; }, kWaitLimit)); // its script runs
        now += std::chrono::seconds(5);
        page->handleEscape();
        if (moment >= 1)
            rig.clock.advance(kQuestionTime); // its renderer is being ended
        if (moment == 2)
            QTest::qWait(50);
        page.reset();
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(500);
    }
}

// While a load is under way the user is never stuck behind it: Escape, Alt+Left, the stop
// control over the page, the mouse's back button and the back bar, where there is one, each
// stop it at once. A form's sending stopped so may have reached the server: our message says
// that the user stopped it, and Retry brings the form back, empty. A page on its way from another leaves that page as it was.
TEST(WebviewFlowPage, EscapeAndEveryWayBackStopALoadUnderWay)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/signin?to=" + hanging.url("/signin"));
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { page.handleEscape(); }},
        {"Alt+Left",
         [&] {
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_NE(keyboard, nullptr);
             ASSERT_TRUE(page.isAncestorOf(keyboard));
             QTest::keyClick(keyboard, Qt::Key_Left, Qt::AltModifier);
         }},
        {"the stop control", [&] { tap(shownButton(page, "Stop")); }},
        {"the mouse's back button over the cover",
         [&] {
             const QPoint middle(400, 300);
             QWidget* under = page.childAt(middle);
             ASSERT_NE(under, nullptr);
             QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
         }},
    };

    // before the sign-in, the sign-in form sent to a server that never answers
    int sent = 0;
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        ASSERT_EQ(fieldValue(page), "");
        sendForm(page);
        ASSERT_TRUE(waitingFor(page, hanging.posts, ++sent));
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
        EXPECT_FALSE(page.webPage().isLoading());
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/signin"));
        EXPECT_EQ(hanging.posts, sent);
    }

    // signed in, a page opened from the dashboard that never answers
    signInThroughTheRedirect(rig, page);
    int asked = hanging.gets;
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        const int visits = rig.sites.dashboardVisits;
        page.webPage().runJavaScript(
            QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, ++asked));
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(page.webPage().shownUrl().path(), "/index.html");
        EXPECT_EQ(page.webPage().title(), "dashboard");
        EXPECT_EQ(rig.sites.dashboardVisits, visits);
    }

    // the change-PIN page, whose back bar stops the page it opens and stays
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    page.webPage().runJavaScript(
        QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, ++asked));
    ASSERT_TRUE(backShown(page));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(page.webPage().shownUrl().path(), "/pin");
    EXPECT_EQ(failureShown(page), "");
    EXPECT_TRUE(backShown(page));
}


// Presses a kit button in the window as the user does, once its own one-second guard lets a
// tap through again; where it was pressed.
QPoint clickInWindow(WebviewFlowPage& page, QAbstractButton* button)
{
    EXPECT_NE(button, nullptr);
    if (button == nullptr)
        return {};
    if (auto* kit = qobject_cast<pym_ui::KitButton*>(button))
        EXPECT_TRUE(QTest::qWaitFor([&] { return kit->tapGuard().isReady(); }, kWaitLimit));
    const QPoint at = button->mapTo(&page, button->rect().center());
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
    return at;
}

// The second click of a double click, `at`.
void secondClick(WebviewFlowPage& page, QPoint at)
{
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 300;
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
}

// Under the application's press guard, what the cover of a load lay over is new to the user
// once its Stop has ended the load: the rest of a double click on Stop does not press the web
// page left on screen (here the sign-in form's button, which fills the page: a sign-in the user
// did not send), nor our message that stood below the cover of Retry's load; a press once the
// page has settled works as always.
TEST(WebviewFlowPage, TheRestOfADoubleClickOnStopPressesNothingTheCoverLayOver)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    {
        SCOPED_TRACE("the sign-in page left on screen");
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/signin?big=1");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        // a link of the sign-in page to a page that never answers: the cover lies over the form
        page.webPage().runJavaScript(
            QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
        now += std::chrono::seconds(1); // the user waits for the page, then stops it
        const QPoint at = clickInWindow(page, shownButton(page, "Stop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_EQ(page.webPage().shownUrl().path(), "/signin");
        ASSERT_EQ(failureShown(page), "");
        secondClick(page, at);
        QTest::qWait(500); // a post under way would reach the server by now
        EXPECT_EQ(rig.sites.posts, 0) << "the rest of the double click on Stop sent the sign-in form";
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.posts == 1; }, kWaitLimit)) << "a deliberate press sent nothing";
    }
    {
        SCOPED_TRACE("our message below the cover of Retry's load");
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        page.webPage().load(QUrl(QString::fromStdString(hanging.url("/help"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 2));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
        now += std::chrono::seconds(1);
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 3));
        now += std::chrono::seconds(1);
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<pym_ui::KitButton*>(retry)->tapGuard().isReady(); }, kWaitLimit));
        const QPoint at = clickInWindow(page, shownButton(page, "Stop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_EQ(failureShown(page), "noAnswer 0");
        // the rest of the double click, and a press of Retry a moment later
        secondClick(page, at);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, retry->mapTo(&page, retry->rect().center()));
        QTest::qWait(500); // a load under way would reach the server by now
        EXPECT_EQ(hanging.gets, 3) << "a press meant for Stop reached our message";
        EXPECT_FALSE(page.webPage().isLoading());
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, retry->mapTo(&page, retry->rect().center()));
        EXPECT_TRUE(waitingFor(page, hanging.gets, 4)) << "a deliberate press of Retry did nothing";
    }
}

// A load of a configured site's page stopped on its way leaves the page it started from, here
// another site's: that page is still the one whose calls the script handlers judge, and it gets
// no answer, whatever address the engine keeps in view for the load that never came.
TEST(WebviewFlowPage, AStoppedLoadOfAConfiguredPageLendsItsOriginToNoOtherPage)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    FlowRig rig;
    rig.args.changePinUrl = hanging.url("/pin?t={access_token}"); // the hanging site is a configured one
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "answered undefined"; }, kWaitLimit));
    const int logouts = rig.logouts;

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        page.webPage().load(QUrl(QString::fromStdString(hanging.url("/pin"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, attempt + 1));
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(page.webPage().shownUrl().port(), rig.sites.foreignPort);
        page.webPage().runJavaScript(QStringLiteral("document.title = 'asking'; go();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith("answered"); }, kWaitLimit));
        EXPECT_EQ(page.webPage().title(), "answered undefined");
        EXPECT_EQ(rig.logouts, logouts);
    }

    // Back on the sign-in page, a stopped load, then the sign-in page's link to another site's
    // page whose load never ends: that page runs its scripts meanwhile, and its call to log the
    // user out gets no answer.
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "answered null"; }, kWaitLimit));
    page.webPage().load(QUrl(QString::fromStdString(hanging.url("/pin"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 3));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    ASSERT_EQ(page.webPage().shownUrl().path(), "/login");
    const int signedOut = rig.logouts;
    const QString slow = withParameter(rig.sites.foreignUrl("/slow"), "img", hanging.url("/picture.png"));
    page.webPage().runJavaScript(QStringLiteral("location.href = '%1';").arg(slow));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page.webPage().url().port() == rig.sites.foreignPort
                   && page.webPage().title().startsWith("answered");
        },
        kWaitLimit));
    EXPECT_TRUE(page.webPage().isLoading());
    EXPECT_EQ(page.webPage().title(), "answered undefined");
    EXPECT_EQ(rig.logouts, signedOut);
}

// What the document on screen holds under `name` of its window, "" where nothing.
QString windowValue(WebviewFlowPage& page, const char* name)
{
    QString value;
    bool answered = false;
    page.webPage().runJavaScript(QStringLiteral("String(window.%1 || '')").arg(QLatin1String(name)),
                                 [&](const QVariant& answer) {
                                     value = answer.toString();
                                     answered = true;
                                 });
    return QTest::qWaitFor([&] { return answered; }, kWaitLimit) ? value : QStringLiteral("no answer");
}

// Change PIN opens over the dashboard, which stays below it as it is: every way back, from the
// change-PIN page, from our message where it failed, its own step back in its history and the
// stop of its load, shows that same document again at once, and the bank is never asked again
// for the dashboard's address, which holds the one-time password of the sign-in. Pressed twice,
// a way back is one press.
TEST(WebviewFlowPage, TheWayBackFromChangePinShowsTheDashboardAsItWas)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class Way
    {
        escape,
        altLeft,
        backBar,
        mouseBack,
        messagesBack,
        pagesOwnBack // the change-PIN page's own way back, a step back in its history
    };
    const struct
    {
        const char* name;
        const char* changePin; // its address on the configured site
        bool held;             // its answer never comes: the way back stops it first
        Way way;
    } cases[] = {
        {"Escape from the change-PIN page", "/pin?t={access_token}", false, Way::escape},
        {"Alt+Left from the change-PIN page", "/pin?t={access_token}", false, Way::altLeft},
        {"the back bar from the change-PIN page", "/pin?t={access_token}", false, Way::backBar},
        {"the mouse's back button over the change-PIN page", "/pin?t={access_token}", false, Way::mouseBack},
        {"our message where it failed", "/status?code=500&t={access_token}", false, Way::messagesBack},
        {"Escape under the cover of its load", "/held?t={access_token}", true, Way::escape},
        {"the change-PIN page's own history.back()", "/pin?t={access_token}", false, Way::pagesOwnBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl(c.changePin);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        ASSERT_EQ(rig.sites.dashboardVisits, 1);
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        const QUrl dashboard = page.webPage().url();

        rig.sites.held = c.held;
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (c.held) {
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
            ASSERT_TRUE(coverShown(page));
        } else if (c.way == Way::messagesBack) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        } else {
            ASSERT_TRUE(loaded(page, "/pin"));
        }
        const auto press = [&] {
            switch (c.way) {
            case Way::escape:
                page.handleEscape();
                break;
            case Way::altLeft:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
                break;
            case Way::backBar:
                QTest::mouseClick(backControl(page), Qt::LeftButton);
                break;
            case Way::mouseBack: {
                const QPoint middle(400, 300);
                QWidget* under = page.childAt(middle);
                QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
                break;
            }
            case Way::messagesBack:
                tap(shownButton(page, "To the dashboard"));
                break;
            case Way::pagesOwnBack:
                page.webPage().runJavaScript(QStringLiteral("history.back();"));
                break;
            }
        };
        if (c.held) {
            // the press stops the load before any page of it came: the dashboard, as it was
            now += std::chrono::seconds(5);
            press();
            rig.sites.held = false;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            now += std::chrono::seconds(5);
            press();
            if (c.way != Way::messagesBack && c.way != Way::pagesOwnBack)
                press(); // the rest of the same press; the message's control went with it
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_FALSE(page.webPage().isLoading());
        EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
        // and once more, nothing of the dashboard's asked again meanwhile
        QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
        EXPECT_FALSE(started.wait(kQuietWindow));
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        // change PIN opens again over the same dashboard
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() != dashboard; }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit));
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The mouse's back button is the page's way back, never the engine's walk through its history
// (which from the dashboard leads to the sign-in page, with the code last typed), over the web
// page as over the cover of a load under way and over our message in place of a page; its
// forward button does nothing.
TEST(WebviewFlowPage, TheMouseBackButtonIsThePagesWayBack)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    // pressed over whatever lies under the pointer in the middle of the page
    const auto press = [&](Qt::MouseButton button) {
        const QPoint middle(400, 300);
        QWidget* under = page.childAt(middle);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, button, {}, under->mapFrom(&page, middle));
    };

    // on the dashboard: nothing lies behind the home page
    const int entry = page.webPage().history()->currentItemIndex();
    QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
    press(Qt::BackButton);
    EXPECT_FALSE(started.wait(kQuietWindow));
    EXPECT_EQ(page.webPage().url().path(), "/index.html");
    EXPECT_EQ(page.webPage().history()->currentItemIndex(), entry);

    // on the change-PIN page: back to the dashboard, then forward goes nowhere
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    press(Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    started.clear();
    press(Qt::ForwardButton);
    EXPECT_FALSE(started.wait(kQuietWindow));
    EXPECT_EQ(page.webPage().url().path(), "/index.html");

    // over our message in place of a page that failed: back to the dashboard
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/status?code=500"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    press(Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_EQ(page.webPage().title(), "dashboard");

    // over the cover of a page that does not come: the load stops, the dashboard stays
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    const int visits = rig.sites.dashboardVisits;
    page.webPage().load(QUrl(QString::fromStdString(hanging.url("/help"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
    ASSERT_NE(shownButton(page, "Stop"), nullptr);
    press(Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().shownUrl().path(), "/index.html");
    EXPECT_EQ(page.webPage().title(), "dashboard");
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// What a box of a page's script showed: its title, the line that names the site (as shown, and
// the site in full as its tool tip says), its message and whether that is plain text, a prompt's
// text as it opened, whether the box offered to stop the page's further boxes, and whether it
// stands over the page.
struct ScriptBox
{
    std::string title;
    std::string site;
    std::string fullSite;
    // the site's line is whole within the box (its text within the line's width), and the box
    // within the screen
    bool siteFits = false;
    std::string message;
    bool plainText = false;
    std::string promptText;
    bool stopOffered = false;
    bool overThePage = false;
};

// Answers the boxes of a page's script as they open (each a nested event loop), one answer each
// in turn, and notes what each showed. Boxes past the answers are answered by `further` where
// one is given, and left open otherwise.
class ScriptBoxes
{
public:
    using Answer = std::function<void(QDialog& box)>;

    ScriptBoxes(QWidget& page, std::vector<Answer> answers, Answer further = {})
        : m_answers(std::move(answers))
        , m_further(std::move(further))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, &page] {
            QDialog* box = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<ScriptDialog*>(window); open != nullptr && open->isVisible())
                    box = open;
            if (box == nullptr || box == m_last || (seen.size() >= m_answers.size() && !m_further))
                return;
            m_last = box;
            ScriptBox shown;
            shown.title = box->windowTitle().toStdString();
            if (auto* site = box->findChild<QLabel*>(QStringLiteral("site"))) {
                shown.site = site->text().toStdString();
                shown.fullSite = site->toolTip().toStdString();
                const QRect line(site->mapTo(box, QPoint(0, 0)), site->size());
                shown.siteFits = QFontMetrics(site->font()).horizontalAdvance(site->text()) <= site->contentsRect().width()
                                 && box->rect().contains(line)
                                 && box->screen()->availableGeometry().contains(box->frameGeometry());
            }
            if (auto* message = box->findChild<QLabel*>(QStringLiteral("message"))) {
                shown.message = message->text().toStdString();
                shown.plainText = message->textFormat() == Qt::PlainText;
            }
            if (auto* field = box->findChild<QLineEdit*>())
                shown.promptText = field->text().toStdString();
            auto* stop = box->findChild<QCheckBox*>();
            shown.stopOffered = stop != nullptr && stop->isVisible();
            for (QWidget* over = box->parentWidget(); over != nullptr; over = over->parentWidget())
                shown.overThePage |= over == &page;
            seen.push_back(shown);
            (seen.size() <= m_answers.size() ? m_answers[seen.size() - 1] : m_further)(*box);
        });
        m_poll.start(20);
    }

    std::vector<ScriptBox> seen;

private:
    std::vector<Answer> m_answers;
    Answer m_further;
    QTimer m_poll;
    QPointer<QDialog> m_last;
};

QAbstractButton* okButton(QDialog& box)
{
    auto* buttons = box.findChild<QDialogButtonBox*>();
    return buttons != nullptr ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

void pressOk(QDialog& box)
{
    okButton(box)->click();
}

// The application's texts for the boxes of a page's script.
ScriptDialogTexts scriptTexts(const QString& site)
{
    const QString of = site.isEmpty() ? QStringLiteral("no site") : site;
    return {"Alert of " + of, "Confirm of " + of, "Prompt of " + of, of + " says:", "Stop the page's boxes"};
}

// Ticks the box's offer to stop the page's further boxes, as a click does, then answers the box.
ScriptBoxes::Answer stopping(ScriptBoxes::Answer answer)
{
    return [answer](QDialog& box) {
        auto* stop = box.findChild<QCheckBox*>();
        if (stop == nullptr) {
            ADD_FAILURE() << "the box offers no stop";
        } else {
            QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(stop->height() / 2, stop->height() / 2));
            EXPECT_TRUE(stop->isChecked());
        }
        answer(box);
    };
}

// The boxes a page's script opens (alert, confirm, prompt) are titled with the application's texts
// and name the site of the document that asks: its origin, never the page's address with its
// query; a document whose origin names no site (a sandboxed frame's) is named by nobody. Each
// box is modal over the page, shows the script's message as plain text, and hands the script the
// user's answer; a prompt opens with the script's default text as given. Where the application
// gave no texts the titles are English, and a frame of another site is named as itself. A page
// that goes while a box is open takes the box along, and nothing of it is used once it has gone.
TEST(WebviewFlowPage, APagesScriptBoxesNameTheirSiteInTheApplicationsTexts)
{
    FlowRig rig;
    rig.args.describeScriptDialogs = scriptTexts;
    // on the heap, as the route stack holds it, which deletes it later when it goes
    auto& page = *new WebviewFlowPage(rig.args);
    const QPointer<WebviewFlowPage> alive(&page);
    const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string trusted = rig.sites.trustedUrl("");
    const std::string foreign = rig.sites.foreignUrl("");
    const std::string message = "<b>Note</b> & more\nsecond line";

    ScriptBoxes boxes(page, {
        pressOk,
        pressOk,
        [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); },
        [](QDialog& box) {
            box.findChild<QLineEdit*>()->setText(QStringLiteral("Ann & <Bob>"));
            box.accept();
        },
        pressOk,
        pressOk,
    });
    page.webPage().load(QUrl(QString::fromStdString(trusted + "/dialogs?otp=123456")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 6; }, kWaitLimit)) << boxes.seen.size();
    const std::string saysTrusted = trusted + " says:";
    const std::array<std::string, 3> expected[] = {
        {"Alert of " + trusted, saysTrusted, message},
        {"Confirm of " + trusted, saysTrusted, "Go on?"},
        {"Confirm of " + trusted, saysTrusted, "Go on?"},
        {"Prompt of " + trusted, saysTrusted, "Your <i>name</i>?"},
        {"Alert of " + trusted, saysTrusted, R"(answers [true,false,"Ann & <Bob>"])"},
        {"Alert of no site", "no site says:", "sandboxed"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes.seen[i].title, expected[i][0]);
        EXPECT_EQ(boxes.seen[i].site, expected[i][1]);
        EXPECT_EQ(boxes.seen[i].message, expected[i][2]);
        EXPECT_TRUE(boxes.seen[i].plainText);
        EXPECT_TRUE(boxes.seen[i].overThePage);
    }
    EXPECT_EQ(boxes.seen[3].promptText, "<i>default</i>");

    // without the application's texts: English ones, naming the other site's frame as itself
    page.webPage().setScriptDialogTexts({});
    ScriptBoxes framed(page, {pressOk, pressOk, pressOk, pressOk, pressOk, pressOk});
    page.webPage().load(QUrl(withParameter(rig.sites.trustedUrl("/framed"), "src", rig.sites.foreignUrl("/dialogs"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed.seen.size() == 6; }, kWaitLimit)) << framed.seen.size();
    EXPECT_EQ(framed.seen[0].title, "Message from " + foreign);
    EXPECT_EQ(framed.seen[0].site, foreign + " says:");
    EXPECT_EQ(framed.seen[1].title, "Question from " + foreign);
    EXPECT_EQ(framed.seen[3].title, "Input requested by " + foreign);
    EXPECT_EQ(framed.seen[3].promptText, "<i>default</i>");
    EXPECT_EQ(framed.seen[4].message, R"(answers [true,true,"<i>default</i>"])");
    EXPECT_EQ(framed.seen[5].title, "Message from a page of unknown origin");
    EXPECT_EQ(framed.seen[5].site, "A page of unknown origin says:");

    // The page goes while a box is open (the inactivity time-out signed the user out): the box goes
    // with it, and the engine, which waits for the box's answer, still finds the page it asked from.
    ScriptBoxes going(page, {[&](QDialog&) { page.deleteLater(); }});
    page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { alert('still there?'); }, 0);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
    EXPECT_EQ(going.seen.size(), 1u);
    QTest::qWait(500); // whatever the engine still does with the page
}

// While a box of a page's script is open the engine runs nothing of the page, and nothing done
// to the page behind the box reaches it (but the ways back, EveryWayBackLeavesAPageWhileItsBoxIsOpen):
// a press on the page's button beside the box, a key typed to its window, nor the rest of a double press of the box's button (a click, Return) on the page's own button that
// lies under it. The page's wait for an answer is not timed meanwhile: a load that shows a box
// the user reads is not said to have got no answer, and its time counts afresh once the box has
// gone. A renderer that goes while a box is open, or a navigation asked for meanwhile, takes its
// course once the box has gone. The box names the site alone: an international host in its ASCII
// form with its port, never the address's user name and password; a data: page names none.
TEST(WebviewFlowPage, AnOpenScriptBoxHoldsThePageBehindIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.describeScriptDialogs = scriptTexts;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string box = rig.sites.trustedUrl("/box");
    {
        SCOPED_TRACE("the site named");
        const int port = QUrl(QString::fromStdString(box)).port();
        ScriptBoxes boxes(page, {pressOk, pressOk});
        const QString international = QStringLiteral("http://ann:secret@b\u00fccher.example:%1/box").arg(port);
        page.webPage().load(boxPage(international.toStdString(), {{"js", "alert('international')"}, {"ms", "0"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        page.webPage().load(QUrl(QStringLiteral("data:text/html,<script>alert('data')</script>")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        EXPECT_EQ(boxes.seen[0].title, "Alert of http://xn--bcher-kva.example:" + std::to_string(port));
        EXPECT_EQ(boxes.seen[1].title, "Alert of no site");
    }
    {
        SCOPED_TRACE("presses on the page behind");
        std::optional<QSignalSpy> started;
        QPoint at; // the box's button, over the page's
        ScriptBoxes boxes(page, {
            [&](QDialog& shown) {
                started.emplace(&page.webPage(), &QWebEnginePage::loadStarted);
                // the page's own button beside the box, a key typed to the window behind
                QWindow* window = page.windowHandle();
                QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(30, page.height() - 30));
                QTest::keyClick(window, Qt::Key_Space);
                now += std::chrono::seconds(1); // the user reads the box
                QAbstractButton* ok = okButton(shown);
                at = page.mapFromGlobal(ok->mapToGlobal(ok->rect().center()));
                QTest::mouseClick(shown.windowHandle(), Qt::LeftButton, {}, ok->mapTo(&shown, ok->rect().center()));
                // the second click of a double click, once the box has gone
                QTimer::singleShot(0, &page, [&] {
                    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 300;
                    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
                });
            },
            [&](QDialog& shown) {
                now += std::chrono::seconds(1);
                QTest::keyClick(shown.windowHandle(), Qt::Key_Return);
                QTimer::singleShot(0, &page, [&] { QTest::keyClick(page.windowHandle(), Qt::Key_Return); });
            },
        });
        page.webPage().load(boxPage(box, {{"js", "alert('one'); alert('two');"}, {"ms", "300"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        QTest::qWait(1000); // a press that reached the page would be counted by now
        EXPECT_EQ(rig.sites.linkClicks, 0);
        EXPECT_EQ(started->count(), 0);
        EXPECT_EQ(page.webPage().url().path(), "/box");
        // a press once the page has settled reaches its button
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.linkClicks == 1; }, kWaitLimit));
    }
    {
        SCOPED_TRACE("the wait for an answer");
        rig.sites.held = true; // the page's picture does not come: its load goes on
        QString behind = QStringLiteral("unseen");
        ScriptBoxes boxes(page, {[&](QDialog& shown) {
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
            QTest::qWait(300);
            behind = failureShown(page);
            pressOk(shown);
        }});
        page.webPage().load(boxPage(box, {{"js", "alert('while loading')"}, {"img", rig.sites.trustedUrl("/held")}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        EXPECT_EQ(behind, "");
        QTest::qWait(300);
        EXPECT_TRUE(coverShown(page));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page), "");
        rig.clock.advance(std::chrono::seconds(1));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit)) << failureShown(page).toStdString();
        rig.sites.held = false;
    }
    {
        SCOPED_TRACE("the renderer goes while a box is open");
        ScriptBoxes boxes(page, {[&](QDialog& shown) {
            ::kill(static_cast<pid_t>(page.webPage().renderProcessPid()), SIGKILL);
            QTest::qWait(500);
            pressOk(shown);
        }});
        page.webPage().load(boxPage(box, {{"js", "alert('going')"}, {"ms", "0"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    }
    {
        SCOPED_TRACE("a navigation asked for while a box is open");
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        ScriptBoxes boxes(page, {[&](QDialog& shown) {
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
            QTest::qWait(300);
            pressOk(shown);
        }});
        now += std::chrono::seconds(1); // the user reads the message
        tap(retry); // loads the page with its box afresh
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        EXPECT_TRUE(loaded(page, "/login"));
        EXPECT_EQ(failureShown(page), "");
    }
}

// A page that goes while a box of its script is open (the inactivity time-out signs the user out)
// takes the box along and leaves nothing behind: during a load under the cover, after its
// renderer went, with a navigation asked for meanwhile, and with another frame's box waiting for
// its turn.
TEST(WebviewFlowPage, APageThatGoesWhileItsScriptsBoxIsOpenLeavesNothing)
{
    enum class Meanwhile
    {
        nothing,
        rendererGone,
        navigation,
        anotherBoxWaits,
    };
    for (const Meanwhile meanwhile :
         {Meanwhile::nothing, Meanwhile::rendererGone, Meanwhile::navigation, Meanwhile::anotherBoxWaits}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        FlowRig rig;
        rig.sites.held = true;
        // on the heap, as the route stack holds it
        auto& page = *new WebviewFlowPage(rig.args);
        const QPointer<WebviewFlowPage> alive(&page);
        const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        const QPointer<FlowWebPage> web(&page.webPage());
        ScriptBoxes boxes(page, {
            [&](QDialog&) {
                if (meanwhile == Meanwhile::rendererGone) {
                    ::kill(static_cast<pid_t>(page.webPage().renderProcessPid()), SIGKILL);
                    QTest::qWait(300);
                }
                if (meanwhile == Meanwhile::navigation)
                    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
                page.deleteLater();
            },
            pressOk,
        });
        if (meanwhile == Meanwhile::anotherBoxWaits) {
            const QUrl framed = boxPage(rig.sites.foreignNamed("/box"), {{"js", "alert('framed')"}, {"ms", "200"}});
            page.webPage().load(boxPage(rig.sites.trustedNamed("/box"),
                                        {{"js", "prompt('Name?', 'Ann')"}, {"ms", "100"}, {"frame", framed.toString().toStdString()}}));
        } else {
            page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                        {{"js", "alert('loading')"}, {"img", rig.sites.trustedUrl("/held")}}));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit)) << boxes.seen.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return web.isNull(); }, kWaitLimit));
        QTest::qWait(500); // whatever the engine still does with the page
        EXPECT_EQ(boxes.seen.size(), 1u);
        rig.sites.held = false;
    }
}

// Presses the page where its button fills it, as the user does, until `pressed` (the engine may
// take the first press of a window that just showed for its focus alone).
bool pressPage(WebviewFlowPage& page, std::chrono::milliseconds& now, const std::function<bool()>& pressed)
{
    for (int press = 0; press < 3; ++press) {
        now += std::chrono::seconds(1);
        QTest::mouseMove(page.windowHandle(), QPoint(30, page.height() - 30));
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval + 100;
        if (QTest::qWaitFor(pressed, kQuietWindow)) // a press taken shows by then: none is sent twice
            return true;
    }
    return false;
}

// The sign-in page asks not to be left once its form went (its beforeunload), as some banks'
// pages do. Once the sign-in is reported the user is not held there: the dashboard comes, with no
// box asking whether to leave. A way back the user asks for from a page that asks to stay shows
// the page's question: Stay leaves the page as it was, nothing held under a cover; Leave leads on.
TEST(WebviewFlowPage, APageThatAsksToStayHoldsNoLoadTheApplicationAsksFor)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    const auto cancel = [](QDialog& box) { box.reject(); };
    const QString asksToStay = QStringLiteral("addEventListener('beforeunload', function (e) {"
                                              " e.preventDefault(); e.returnValue = ''; });");
    {
        ScriptBoxes boxes(page, {cancel, cancel, cancel});
        page.webPage().runJavaScript(QStringLiteral("document.forms[0].addEventListener('submit', function () {"
                                                    " setTimeout(function () { %1 }, 100); });")
                                         .arg(asksToStay));
        // the user types into the form and sends it with Return (a page asks to stay only once the
        // user did something there)
        ASSERT_TRUE(pressPage(page, now, [&] { return rig.sites.heldPosts == 1; }));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; }, kWaitLimit));
        EXPECT_TRUE(loaded(page, "/index.html"));
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_FALSE(page.isLoaderShown());
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
    // signed in, a page off the dashboard that asks to stay once the user pressed on it
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", asksToStay.toStdString()}}));
    ASSERT_TRUE(loaded(page, "/box"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    const int clicks = rig.sites.linkClicks;
    ASSERT_TRUE(pressPage(page, now, [&] { return rig.sites.linkClicks > clicks; })); // its button
    QTest::qWait(300);
    {
        ScriptBoxes boxes(page, {cancel});
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_EQ(page.webPage().url().path(), "/box");
        EXPECT_FALSE(coverShown(page));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_TRUE(backShown(page)) << "the page's back bar went with the user's choice to stay";
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
    }
    {
        ScriptBoxes boxes(page, {pressOk});
        now += std::chrono::seconds(5);
        page.handleEscape();
        EXPECT_TRUE(loaded(page, "/index.html"));
        EXPECT_EQ(boxes.seen.size(), 1U);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && !backShown(page); }, kWaitLimit));
    }
}

// A page whose script opens box after box holds nobody: from the page's second box on, the box
// offers to stop the page's further boxes beside its own buttons (Return and keypad Enter press
// OK, Escape cancels, and the choice holds however the box is closed). Once stopped, the page's
// alerts show nothing and its confirms and prompts are refused, also after the page moved within
// its document, a navigation of it got no page (a 204), while the next page is on its way, and on
// the site's next pages. The way back (the back bar, Alt+Left, the mouse's back button) leads
// home, without the engine's question of a page that asks not to be left; after it, or after
// another site's page, the site's next page opens its boxes again, the first without the offer.
TEST(WebviewFlowPage, APageThatOpensBoxesAgainAndAgainCanBeStopped)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string box = rig.sites.trustedUrl("/box");
    // fifty alerts, then a confirm and a prompt, whose answers the page's title tells after the
    // number of its run
    const auto burst = [&](int run) {
        return boxPage(box, {{"js", "for (let i = 1; i <= 50; ++i) alert('box ' + i); document.title = "
                                    "new URLSearchParams(location.search).get('run') + ' '"
                                    " + JSON.stringify([confirm('more?'), prompt('name?', 'Ann')]);"},
                             {"ms", "0"},
                             {"run", std::to_string(run)}});
    };
    const QUrl timer = boxPage(box, {{"js", "setInterval(function () { alert('again'); }, 20);"}, {"ms", "0"}});
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return [key, modifiers](QDialog& shown) { QTest::keyClick(shown.windowHandle(), key, modifiers); };
    };
    {
        SCOPED_TRACE("a burst");
        struct Case
        {
            const char* name;
            std::vector<ScriptBoxes::Answer> answers;
        };
        const Case cases[] = {
            {"stopped with Return", {pressOk, stopping(key(Qt::Key_Return))}},
            {"stopped with keypad Enter", {pressOk, stopping(key(Qt::Key_Enter, Qt::KeypadModifier))}},
            {"stopped with Escape", {pressOk, stopping(key(Qt::Key_Escape))}},
            {"stopped with a click on OK", {pressOk, stopping(pressOk)}},
            {"not stopped on the second box, then stopped", {pressOk, key(Qt::Key_Return), stopping(pressOk)}},
        };
        for (std::size_t run = 0; run < std::size(cases); ++run) {
            const Case& c = cases[run];
            SCOPED_TRACE(c.name);
            // the stop of the run before holds for the site until another site's page came
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
            ASSERT_TRUE(loaded(page, "/ad"));
            rig.clock.advance(std::chrono::minutes(1)); // long after the last box
            ScriptBoxes boxes(page, c.answers, pressOk);
            page.webPage().load(burst(static_cast<int>(run)));
            const QString ran = QString::number(run) + ' ';
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith(ran); }, kWaitLimit))
                << boxes.seen.size();
            EXPECT_EQ(page.webPage().title(), ran + "[false,null]");
            ASSERT_EQ(boxes.seen.size(), c.answers.size());
            for (std::size_t i = 0; i < boxes.seen.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(boxes.seen[i].message, "box " + std::to_string(i + 1));
                EXPECT_EQ(boxes.seen[i].stopOffered, i > 0);
            }
        }
    }
    {
        SCOPED_TRACE("boxes by timer, and the way back");
        struct Way
        {
            const char* name;
            std::function<void()> press;
        };
        const Way ways[] = {
            {"the back bar",
             [&] {
                 QWidget* back = backControl(page);
                 ASSERT_NE(back, nullptr);
                 QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, back->mapTo(&page, back->rect().center()));
             }},
            {"Alt+Left", [&] { QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier); }},
            {"the mouse's back button",
             [&] { QTest::mouseClick(page.windowHandle(), Qt::BackButton, {}, QPoint(400, 300)); }},
        };
        // the last burst's stop holds for the site until another site's page came
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
        ASSERT_TRUE(loaded(page, "/ad"));
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            rig.clock.advance(std::chrono::minutes(1)); // long after the last box
            ScriptBoxes boxes(page, {pressOk, stopping(pressOk)}, pressOk);
            page.webPage().load(timer);
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
            QTest::qWait(500); // the page's timer went on meanwhile
            EXPECT_EQ(boxes.seen.size(), 2u);
            // the offscreen platform activates no window once the box has gone, as a desktop does
            page.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
            way.press();
            ASSERT_TRUE(loaded(page, "/login"));
            EXPECT_EQ(boxes.seen.size(), 2u);
            rig.clock.advance(std::chrono::minutes(1)); // long after the last box
            page.webPage().load(boxPage(box, {{"js", "alert('next')"}, {"ms", "0"}}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
            EXPECT_EQ(boxes.seen[2].message, "next");
            EXPECT_FALSE(boxes.seen[2].stopOffered);
        }
    }
    {
        SCOPED_TRACE("no new page");
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk, stopping(pressOk), pressOk, stopping(pressOk)},
                          pressOk);
        page.webPage().load(timer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        for (const char* move : {"history.pushState(null, '', '/box?moved');", "location.hash = 'here';",
                                 "location.href = '/nocontent';"}) {
            SCOPED_TRACE(move);
            page.webPage().runJavaScript(QString::fromLatin1(move));
            QTest::qWait(500);
            EXPECT_EQ(boxes.seen.size(), 2u);
        }
        // the next page does not come yet: the page on screen still runs its timer
        rig.sites.held = true;
        const int visits = rig.sites.heldVisits;
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits == visits + 1; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_EQ(boxes.seen.size(), 2u);
        rig.sites.held = false;
        ASSERT_TRUE(loaded(page, "/held"));
        // the next pages of the site, the same address loaded again too, keep the stop
        page.webPage().load(timer);
        ASSERT_TRUE(loaded(page, "/box"));
        QTest::qWait(500);
        EXPECT_EQ(boxes.seen.size(), 2u);
        // another site's page opens its boxes again, the first without the offer; stopped again,
        // the site's next page keeps the stop
        rig.clock.advance(std::chrono::minutes(1));
        const QUrl foreignTimer = boxPage(rig.sites.foreignUrl("/box"), {{"js", "setInterval(function () { alert('again'); }, 20);"}, {"ms", "0"}});
        page.webPage().load(foreignTimer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 4; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[2].stopOffered);
        EXPECT_TRUE(boxes.seen[3].stopOffered);
        page.webPage().load(foreignTimer);
        QTest::qWait(1000);
        EXPECT_EQ(boxes.seen.size(), 4u);
        // and the configured site's page, of another site than the stopped one, opens its boxes again
        rig.clock.advance(std::chrono::minutes(1));
        page.webPage().load(timer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 6; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[4].stopOffered);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
        ASSERT_TRUE(loaded(page, "/ad"));
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
        ASSERT_TRUE(loaded(page, "/login"));
        rig.clock.advance(std::chrono::minutes(1));
    }
    {
        // The engine asks whether to leave a page that asks not to be left (its beforeunload, once
        // the user pressed on it) with a confirm of its own; once the page's boxes are stopped,
        // the way back leaves without asking, as a browser does.
        SCOPED_TRACE("a page that asks not to be left");
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk)}, pressOk);
        page.webPage().load(boxPage(box, {{"js", "addEventListener('beforeunload', function (e) {"
                                                 " e.preventDefault(); e.returnValue = ''; });"
                                                 " document.querySelector('button').addEventListener('click',"
                                                 " function () { setInterval(function () { alert('stay'); }, 20); });"}}));
        ASSERT_TRUE(loaded(page, "/box"));
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        // the engine may take the first press of a window for its focus alone
        const int clicks = rig.sites.linkClicks;
        for (int press = 0; press < 3 && rig.sites.linkClicks == clicks; ++press) {
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
            QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval + 100;
            static_cast<void>(QTest::qWaitFor([&] { return rig.sites.linkClicks > clicks; }, kQuietWindow));
        }
        ASSERT_GT(rig.sites.linkClicks, clicks);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier);
        EXPECT_TRUE(loaded(page, "/login"));
        EXPECT_EQ(boxes.seen.size(), 2u);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
        ASSERT_TRUE(loaded(page, "/login"));
    }
}

// A window's frame cuts a box's title (in the middle, or at its end), so a box of a page's script
// names the site that asks in a line of its own: in full where it fits the box, else cut at its
// start, so that its end, which another site cannot borrow, shows; a host that begins as the
// bank's but belongs to another site is never shown as the bank's. The line is whole within the
// box, the box within the screen, and the line's tool tip is the site in full. Every box does so
// (alert, confirm, prompt); a page of no site is named as such.
TEST(WebviewFlowPage, AScriptBoxNamesItsSiteWhereItCanBeRead)
{
    FlowRig rig;
    rig.args.describeScriptDialogs = scriptTexts;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string port = std::to_string(rig.sites.trustedPort);
    const std::string borrowed = "id.bank.example." + std::string(60, 'a') + "." + std::string(60, 'b') + "."
                                 + std::string(60, 'c') + ".attacker.example";
    const std::string asks = "alert('a'); confirm('c'); prompt('p', 'd');";
    struct Case
    {
        const char* name;
        QUrl page;
        std::string site;
        std::string line; // whole, or its end where the site is cut
        bool cut;
    };
    const Case cases[] = {
        {"the bank's site", boxPage("http://id.bank.example:" + port + "/box", {{"js", asks}}),
         "http://id.bank.example:" + port, "http://id.bank.example:" + port + " says:", false},
        {"a host beginning as the bank's", boxPage("http://" + borrowed + ":" + port + "/box", {{"js", asks}}),
         "http://" + borrowed + ":" + port, ".attacker.example:" + port + " says:", true},
        {"a page of no site", QUrl("data:text/html,<script>" + QString::fromStdString(asks) + "</script>"), "",
         "no site says:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBoxes boxes(page, {pressOk, pressOk, pressOk});
        page.webPage().load(c.page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
        for (const ScriptBox& shown : boxes.seen) {
            SCOPED_TRACE(shown.title);
            EXPECT_TRUE(shown.siteFits);
            EXPECT_EQ(shown.fullSite, c.site);
            if (shown.site.size() < c.line.size() || shown.site.compare(shown.site.size() - c.line.size(), c.line.size(), c.line) != 0)
                ADD_FAILURE() << shown.site << " does not end with " << c.line;
            if (c.cut)
                EXPECT_TRUE(QString::fromStdString(shown.site).startsWith(QChar(0x2026))) << shown.site;
            else
                EXPECT_EQ(shown.site, c.line);
        }
    }
}

// The dashboard's change PIN asks the SDK for a request token before it loads the change-PIN
// page; no wait is shown meanwhile. A user who leaves the page it was asked for from (every way
// back: the back control, Escape, Alt+Left, the mouse's back button; a way back pressed where
// none leads anywhere; another page loaded), or presses it again, has moved on: a token that
// comes after that loads nothing, and of two presses only the later one loads its page. The
// page's own moves within its document are no leaving.
TEST(WebviewFlowPage, AChangePinTheUserLeftBeforeItsTokenCameLoadsNothing)
{
    const auto press = [](WebviewFlowPage& page, Qt::MouseButton button) {
        const QPoint middle(400, 300);
        QWidget* under = page.childAt(middle);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, button, {}, under->mapFrom(&page, middle));
    };
    const auto pressChangePin = [](WebviewFlowPage& page) {
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    };
    const struct
    {
        const char* what;
        const char* from;  // the page the change PIN is pressed on
        std::function<void(WebviewFlowPage&, FlowRig&)> then;
        const char* after; // the page on screen once the tokens came
    } cases[] = {
        {"the back control", "/help",
         [](WebviewFlowPage& page, FlowRig&) { QTest::mouseClick(backControl(page), Qt::LeftButton); }, "/index.html"},
        {"Escape", "/help", [](WebviewFlowPage& page, FlowRig&) { page.handleEscape(); }, "/index.html"},
        {"Alt+Left", "/help",
         [](WebviewFlowPage& page, FlowRig&) { QTest::keyClick(inThePage(page), Qt::Key_Left, Qt::AltModifier); },
         "/index.html"},
        {"the mouse's back button", "/help", [&](WebviewFlowPage& page, FlowRig&) { press(page, Qt::BackButton); },
         "/index.html"},
        {"Escape on the dashboard", "/index.html", [](WebviewFlowPage& page, FlowRig&) { page.handleEscape(); },
         "/index.html"},
        {"another page loaded", "/index.html",
         [](WebviewFlowPage& page, FlowRig&) {
             page.webPage().runJavaScript(QStringLiteral("location.href = '/help';"));
         },
         "/help"},
        // the page's own moves within its document (a fragment, its history) leave nothing
        {"a move within the page", "/index.html",
         [](WebviewFlowPage& page, FlowRig&) {
             page.webPage().runJavaScript(
                 QStringLiteral("location.hash = 'pin'; history.pushState({}, '', '/index.html?step=2');"));
             QTest::qWait(500);
         },
         "/pin"},
        // a second after the first: its token comes a second after the first one's
        {"a second press", "/index.html",
         [&](WebviewFlowPage& page, FlowRig& rig) {
             rig.clock.advance(std::chrono::seconds(1));
             pressChangePin(page);
             ASSERT_TRUE(QTest::qWaitFor([&] { return rig.authService->requestTokenCalls == 2; }, kWaitLimit));
         },
         "/pin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRig rig;
        rig.authService->requestToken = "rt";
        rig.authService->requestTokenClock = &rig.clock;
        rig.authService->requestTokenTime = std::chrono::seconds(2);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        if (std::string(c.from) != "/index.html") {
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl(c.from))));
            ASSERT_TRUE(loaded(page, c.from));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        }
        pressChangePin(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.authService->requestTokenCalls == 1; }, kWaitLimit));
        c.then(page, rig);
        if (std::string(c.after) != "/pin")
            ASSERT_TRUE(loaded(page, c.after));
        for (int second = 0; second < 3; ++second) { // the tokens come, one at a time
            rig.clock.advance(std::chrono::seconds(1));
            QTest::qWait(1000);
        }
        EXPECT_EQ(rig.sites.pinVisits, std::string(c.after) == "/pin" ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_EQ(page.webPage().url().path().toStdString(), c.after);
    }
}

// A navigation that leaves the dashboard on screen is no leaving: the user is still on the page
// the change PIN was pressed on, and the press loads its page once the token comes, as where
// nothing happened: a navigation answered without a page (204, which the engine starts as a
// load) and one to the redirect address (never shown).
TEST(WebviewFlowPage, AChangePinIsNotDroppedByALoadThatLeavesThePageOnScreen)
{
    const struct
    {
        const char* what;
        const char* script;
    } cases[] = {
        {"a navigation answered without a page", "location.href = '/status?code=204';"},
        {"a navigation to the redirect address", "location.href = '/OpenIdRedirectUri#access_token=x&code=y';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRig rig;
        rig.authService->requestToken = "rt";
        rig.authService->requestTokenClock = &rig.clock;
        rig.authService->requestTokenTime = std::chrono::seconds(2);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        int starts = 0;
        QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged, &page,
                         [&](const QWebEngineLoadingInfo& info) {
                             if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                                 ++starts;
                         });
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.authService->requestTokenCalls == 1; }, kWaitLimit));
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        QTest::qWait(1500);
        ASSERT_TRUE(loaded(page, "/index.html"));
        rig.clock.advance(std::chrono::seconds(2)); // the token comes
        EXPECT_TRUE(loaded(page, "/pin")) << "load starts meanwhile: " << starts;
        EXPECT_EQ(rig.sites.pinVisits, 1);
    }
}

// Under the application's press guard, the way back pressed twice in a row (Escape or Alt+Left
// twice, a double click on the back bar, the mouse's back button twice) leads back: the second
// press, a moment after the first started the way back's load, is the rest of the first and
// does not stop that load, which would leave the user on the page they left. Once the cover of
// the load has been up a while, a press stops it as always.
TEST(WebviewFlowPage, TheWayBackPressedTwiceInARowStillLeadsBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { page.handleEscape(); }},
        {"Alt+Left",
         [&] {
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_NE(keyboard, nullptr);
             ASSERT_TRUE(page.isAncestorOf(keyboard));
             QTest::keyClick(keyboard, Qt::Key_Left, Qt::AltModifier);
         }},
        {"the back bar", [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); }},
        {"the mouse's back button",
         [&] {
             const QPoint middle(400, 300);
             QWidget* under = page.childAt(middle);
             ASSERT_NE(under, nullptr);
             QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
         }},
    };
    const QUrl gone(QStringLiteral("http://127.0.0.1:%1/help").arg(closedPort()));
    const auto leaveTheDashboard = [&] {
        page.webPage().load(gone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
        ASSERT_TRUE(backShown(page));
        now += 1s; // the user reads the message
    };
    for (const bool atOnce : {true, false}) {
        for (const auto& [way, press] : ways) {
            SCOPED_TRACE(way);
            SCOPED_TRACE(atOnce ? "the second press before the engine reports the load" : "the second press during the load");
            leaveTheDashboard();
            const int visits = rig.sites.dashboardVisits;
            rig.sites.dashboardHeld = true;
            press();
            if (!atOnce) {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return rig.sites.dashboardVisits > visits && page.webPage().isLoading(); }, kWaitLimit));
            }
            press(); // the rest of the double press
            if (atOnce)
                ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits > visits; }, kWaitLimit));
            rig.sites.dashboardHeld = false;
            EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit))
                << "the second press stopped the way back";
            EXPECT_TRUE(loaded(page, "/index.html"));
            EXPECT_EQ(page.webPage().title(), "dashboard");
        }
    }

    // the way back's load that keeps the user waiting: a later press stops it
    leaveTheDashboard();
    rig.sites.dashboardHeld = true;
    const int visits = rig.sites.dashboardVisits;
    page.handleEscape();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.sites.dashboardVisits > visits && page.webPage().isLoading(); }, kWaitLimit));
    now += 1s;
    page.handleEscape();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "unreachable 0");
    rig.sites.dashboardHeld = false;
}

// The cover over a load, and our message giving way to a page, give the keyboard back to the
// web page as the page left it: no control of the new page takes it unasked, where Enter would
// press it.
TEST(WebviewFlowPage, TheCoverOfALoadGivesTheKeyboardBackToThePageAsItWas)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    for (const char* path : {"/help", "/signin", "/status?code=500", "/help"}) {
        SCOPED_TRACE(path);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl(path))));
        if (QString::fromLatin1(path).startsWith("/status")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry")->hasFocus(); }, kWaitLimit));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == path && !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(page)->hasFocus(); }, kWaitLimit));
        std::optional<QString> focused;
        page.webPage().runJavaScript(QStringLiteral("document.activeElement.tagName"),
                                     [&](const QVariant& value) { focused = value.toString(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused.has_value(); }, kWaitLimit));
        EXPECT_EQ(*focused, "BODY");
    }
}

// A server's own error page is shown as the server sent it, and never without a way on: Retry,
// which asks for the page again with a GET, the back bar where a page lies behind, and Log out
// once signed in. So for the sign-in page itself (a proxy's 502 with its page) and the
// dashboard itself (a maintenance 503), where nothing lies behind them.
TEST(WebviewFlowPage, AServersOwnErrorPageAlwaysHasAWayOn)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/status?code=502&body=1");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/status"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit));
    EXPECT_EQ(page.webPage().title(), "the server's own page");
    EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(shownButton(page, "Log out"), nullptr);
    EXPECT_FALSE(backShown(page));
    const int visits = rig.sites.statusVisits;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits == visits + 1; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/status"));
    EXPECT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_EQ(rig.sites.posts, 0);

    // signed in through the identity server's answer to its form, as it does, the dashboard
    // under maintenance, then back
    rig.sites.dashboardDown = true;
    rig.sites.dashboardDownWithPage = true;
    rig.repository.activationClock = &rig.clock; // the SDK answers once the sign-in page has stopped
    rig.repository.activationTime = std::chrono::seconds(1);
    bool stopped = false;
    const auto watch = QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged,
                                        [&](const QWebEngineLoadingInfo& info) {
                                            stopped = stopped || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
                                        });
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(
        QUrl(withParameter(rig.sites.trustedUrl("/form"), "to", rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.activations.size() == 1 && stopped; }, kWaitLimit));
    QObject::disconnect(watch);
    rig.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "maintenance"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Log out") != nullptr; }, kWaitLimit));
    ASSERT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_FALSE(page.isLoaderShown()) << "the dashboard's white cover over the bank's page";
    EXPECT_FALSE(backShown(page));
    const int logouts = rig.logouts;
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
    rig.sites.dashboardDown = false;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shownButton(page, "Retry") == nullptr && shownButton(page, "Log out") == nullptr; }, kWaitLimit));
}

// A form that went through and whose answer sent the browser on to its result page (a
// redirect after the post): the result page is what loads again, with a GET. Retry where the
// result page alone failed, and the page's reload where it showed, load it, never the empty
// form, which would tell the user that nothing was sent.
TEST(WebviewFlowPage, AfterAFormsRedirectRetryAndReloadLoadItsResultPage)
{
    FlowRig rig;
    const auto formTo = [&](const std::string& result) {
        return withParameter(rig.sites.trustedUrl("/signin"), "to",
                             "/prg?next=" + QUrl::toPercentEncoding(QString::fromStdString(result)).toStdString())
            .toStdString();
    };
    rig.args.authUrl = formTo("/status?code=500");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));

    // the result page failed: Retry asks for it again, and the form is not sent again
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    ASSERT_EQ(rig.sites.posts, 1);
    const int visits = rig.sites.statusVisits;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits == visits + 1; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500" && !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(page.webPage().url().path(), "/status");
    EXPECT_EQ(rig.sites.posts, 1);

    // the result page showed: the reload shows it again
    page.webPage().load(QUrl(QString::fromStdString(formTo("/help"))));
    ASSERT_TRUE(loaded(page, "/signin"));
    sendForm(page);
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_EQ(rig.sites.posts, 2);
    page.webPage().runJavaScript(QStringLiteral("document.title = 'seen';"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "seen"; }, kWaitLimit));
    page.webPage().triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "/help"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/help"));
    EXPECT_EQ(rig.sites.posts, 2);

    // the result page does not come: Escape stops it, and our message, not the form the
    // server took, stands in its place; Retry asks for the result page again
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    page.webPage().load(QUrl(QString::fromStdString(formTo(hanging.url("/result")))));
    ASSERT_TRUE(loaded(page, "/signin"));
    sendForm(page);
    ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
    EXPECT_EQ(rig.sites.posts, 3);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 2));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    EXPECT_EQ(rig.sites.posts, 3);
}

// A chain of the sites' redirects, one "/hop" per status of `codes` in turn, that ends at `end`.
std::string redirectChain(const std::vector<int>& codes, const std::string& end)
{
    std::string to = end;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        to = "/hop?code=" + std::to_string(*code) + "&to="
             + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString();
    return to;
}

// Loads a sign-in form that is sent to `result` through the redirects of `codes`.
void loadFormThrough(WebviewFlowPage& page, const FlowRig& rig, const std::vector<int>& codes,
                     const std::string& result)
{
    // an address of its own, whose load's end tells that its form is there to send
    static int sending = 0;
    const QUrl form(withParameter(rig.sites.trustedUrl("/signin"), "to", redirectChain(codes, result))
                    + "&sending=" + QString::number(++sending));
    bool shown = false;
    const auto watch =
        QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged, &page, [&](const QWebEngineLoadingInfo& info) {
            shown = shown || (info.url() == form && info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
    page.webPage().load(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kWaitLimit));
    QObject::disconnect(watch);
}

// Loads a sign-in form that is sent to `result` through the redirects of `codes`, sends it,
// and waits until its answer has come (the result page, or our message in its place).
void sendThrough(WebviewFlowPage& page, const FlowRig& rig, const std::vector<int>& codes, const std::string& result)
{
    loadFormThrough(page, rig, codes, result);
    sendForm(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/result"; }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
}

// Waits until the page has left the title `left` and shows `path`, loaded, whether the web
// page or our message.
bool reloadedTo(WebviewFlowPage& page, const QString& left, const QString& path)
{
    return QTest::qWaitFor(
        [&] {
            return page.webPage().title() != left && !page.webPage().isLoading() && page.webPage().url().path() == path;
        },
        kWaitLimit);
}

// A form's POST reaches its result page through the server's redirects: a 307 or a 308 keeps
// the POST, a 303 (and a 301 or a 302, as browsers treat a POST) turns it into a GET, and a
// chain may do both. Where the POST reached the result page, Retry where the page failed and
// the page's reload where it showed never send it again: they bring the form back with a GET,
// empty, as after any failed post (the server may have taken it). Where a GET reached the
// result page, they ask for the result page again. The server sees each sending's POSTs once.
TEST(WebviewFlowPage, AFormsAnswerThatAPostReachedIsNeverPostedAgain)
{
    const struct
    {
        const char* name;
        std::vector<int> redirects;
        bool keepsPost; // the form's POST reached the result page
    } cases[] = {
        {"303", {303}, false},
        {"302", {302}, false},
        {"307", {307}, true},
        {"308", {308}, true},
        {"307 then 302", {307, 302}, false},
        {"303 then 307", {303, 307}, false},
        {"307 then 308", {307, 308}, true},
    };
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const auto allPosts = [&] { return rig.sites.posts + rig.sites.resultPosts; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);

        // the result page failed: Retry
        int posted = rig.sites.resultPosts;
        sendThrough(page, rig, c.redirects, "/result?code=500");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        ASSERT_EQ(rig.sites.resultPosts, posted + (c.keepsPost ? 1 : 0)); // the chain did as its statuses say
        int sent = allPosts();
        const int asked = rig.sites.resultGets;
        tap(shownButton(page, "Retry"));
        if (c.keepsPost) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
            ASSERT_TRUE(loaded(page, "/signin"));
            EXPECT_EQ(fieldValue(page), "");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.resultGets == asked + 1; }, kWaitLimit));
            ASSERT_TRUE(reloadedTo(page, QString(), "/result"));
            EXPECT_EQ(failureShown(page), "http 500");
        }
        EXPECT_EQ(allPosts(), sent);

        // the result page showed: its reload
        posted = rig.sites.resultPosts;
        sendThrough(page, rig, c.redirects, "/result");
        ASSERT_EQ(page.webPage().title(), "/result");
        ASSERT_EQ(rig.sites.resultPosts, posted + (c.keepsPost ? 1 : 0));
        sent = allPosts();
        page.webPage().runJavaScript(QStringLiteral("document.title = 'seen';"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "seen"; }, kWaitLimit));
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(reloadedTo(page, "seen", c.keepsPost ? "/signin" : "/result"));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(allPosts(), sent);
    }

    // the result page a 307 leads to never answers: the stop says that the user stopped it,
    // and Retry brings the form back with a GET
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    loadFormThrough(page, rig, {307}, hanging.url("/result"));
    sendForm(page);
    ASSERT_TRUE(waitingFor(page, hanging.posts, 1));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/signin"));
    EXPECT_EQ(fieldValue(page), "");
    EXPECT_EQ(hanging.posts, 1);
    EXPECT_EQ(hanging.gets, 0);
}

// Every way to reload a page that a form's POST reached, the form's own answer or one a 307
// led to, loads it afresh without the POST: the page's reload where the page failed, and where
// it showed the engine's reload through the page's base class or its menu action, and the
// page's own script. The history's way back onto such a page takes the engine's kept copy (or
// fails where it kept none), and the reload there sends nothing either.
TEST(WebviewFlowPage, EveryReloadOfAPageThatAPostReachedLoadsItAfresh)
{
    const struct
    {
        const char* name;
        std::vector<int> redirects;
    } answers[] = {{"the form's own answer", {}}, {"a 307's", {307}}};
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const auto allPosts = [&] { return rig.sites.posts + rig.sites.resultPosts; };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);

        sendThrough(page, rig, answer.redirects, "/result?code=500");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        int sent = allPosts();
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/signin"));
        EXPECT_EQ(allPosts(), sent);

        const std::pair<const char*, std::function<void()>> reloads[] = {
            {"the engine's reload past the cache",
             [&] {
                 static_cast<QWebEnginePage&>(page.webPage()).triggerAction(QWebEnginePage::ReloadAndBypassCache);
             }},
            {"the reload's menu action", [&] { page.webPage().action(QWebEnginePage::Reload)->trigger(); }},
            {"the page's script", [&] { page.webPage().runJavaScript(QStringLiteral("location.reload();")); }},
        };
        for (const auto& [way, press] : reloads) {
            SCOPED_TRACE(way);
            sendThrough(page, rig, answer.redirects, "/result");
            ASSERT_EQ(page.webPage().title(), "/result");
            sent = allPosts();
            page.webPage().runJavaScript(QStringLiteral("document.title = 'seen';"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "seen"; }, kWaitLimit));
            press();
            ASSERT_TRUE(reloadedTo(page, "seen", "/signin"));
            EXPECT_EQ(failureShown(page), "");
            EXPECT_EQ(fieldValue(page), "");
            EXPECT_EQ(allPosts(), sent);
        }

        sendThrough(page, rig, answer.redirects, "/result");
        sent = allPosts();
        page.webPage().runJavaScript(QStringLiteral("location.href = '/help';"));
        ASSERT_TRUE(loaded(page, "/help"));
        page.webPage().runJavaScript(QStringLiteral("history.back();"));
        ASSERT_TRUE(reloadedTo(page, "/help", "/result"));
        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(ended.wait(kWaitLimit));
        EXPECT_EQ(allPosts(), sent);
    }
}

// Signed in, a form of the dashboard refused with the bank's own page at the dashboard's own
// address: the way back, and Retry, go back in the history to the dashboard the form was sent
// from, as the way home does, never a fresh load of the dashboard's address with the one-time
// password of the sign-in.
TEST(WebviewFlowPage, SignedInARefusedDashboardFormLeadsBackThroughTheHistory)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { page.handleEscape(); }},
        {"Alt+Left", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier); }},
        {"the back bar", [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); }},
        {"Retry", [&] { tap(shownButton(page, "Retry")); }},
    };
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        ASSERT_EQ(page.webPage().title(), "dashboard");
        page.webPage().runJavaScript(
            QStringLiteral("var f = document.createElement('form'); f.method = 'post'; f.action = location.href;"
                           "document.body.appendChild(f); f.submit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "refused by the bank"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/index.html"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        const int entry = page.webPage().history()->currentItemIndex();
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/index.html"));
        EXPECT_EQ(page.webPage().history()->currentItemIndex(), entry - 1);
        EXPECT_TRUE(page.webPage().url().toString().contains("loginotp=otp-1&userId=10004"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit));
    }
}

// The actions of the menu that opens within `wait`, which then closes; empty when none opens.
QList<QAction*> openMenuActions(int wait = kWaitLimit)
{
    QList<QAction*> actions;
    if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, wait))
        return actions;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            actions.append(action);
    menu->close();
    return actions;
}

// The web view's right-click menu offers what a page of ours needs, the editing of a field
// and the copy of a selection, and none of the browser's own (back, forward, reload, save,
// view source): the ways back are the page's own.
TEST(WebviewFlowPage, TheRightClickMenuOffersOnlyEditing)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/help");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/help"));
    auto& web = page.webPage();
    const QList<QAction*> browsers = {web.action(QWebEnginePage::Back), web.action(QWebEnginePage::Forward),
                                      web.action(QWebEnginePage::Reload), web.action(QWebEnginePage::SavePage),
                                      web.action(QWebEnginePage::ViewSource)};
    const QList<QAction*> editing = {web.action(QWebEnginePage::Undo),   web.action(QWebEnginePage::Redo),
                                     web.action(QWebEnginePage::Cut),    web.action(QWebEnginePage::Copy),
                                     web.action(QWebEnginePage::Paste),  web.action(QWebEnginePage::SelectAll),
                                     web.action(QWebEnginePage::PasteAndMatchStyle)};
    const auto centreOf = [&](const QString& script) {
        std::optional<QPoint> centre;
        web.runJavaScript(script, [&](const QVariant& value) {
            const auto xy = value.toList();
            centre = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return centre.has_value(); }, kWaitLimit));
        return centre.value_or(QPoint());
    };

    // the page takes the pointer once it has seen a first press
    web.runJavaScript(QStringLiteral("window.pressed = 0;"
                                     "addEventListener('mousedown', function () { ++window.pressed; }, true);"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::mouseClick(inThePage(page), Qt::LeftButton, {}, QPoint(700, 500));
            std::optional<int> pressed;
            web.runJavaScript(QStringLiteral("window.pressed"), [&](const QVariant& value) { pressed = value.toInt(); });
            return QTest::qWaitFor([&] { return pressed.has_value(); }, kWaitLimit) && *pressed > 0;
        },
        kWaitLimit));

    // in the field
    const QPoint field = centreOf(QStringLiteral(
        "(function () { const r = document.getElementById('field').getBoundingClientRect();"
        " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()"));
    web.runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
    QTest::mouseClick(inThePage(page), Qt::RightButton, {}, field);
    const QList<QAction*> inField = openMenuActions();
    EXPECT_TRUE(inField.contains(web.action(QWebEnginePage::Paste)));
    for (QAction* action : inField)
        EXPECT_TRUE(editing.contains(action)) << action->text().toStdString();

    // on a selected text of the page
    const QPoint title = centreOf(QStringLiteral(
        "(function () { const p = document.createElement('p'); p.id = 'words'; p.textContent = 'some words';"
        " document.body.appendChild(p); const range = document.createRange(); range.selectNodeContents(p);"
        " getSelection().removeAllRanges(); getSelection().addRange(range);"
        " const r = p.getBoundingClientRect();"
        " return [Math.round(r.left + 10), Math.round(r.top + r.height / 2)]; })()"));
    QTest::mouseClick(inThePage(page), Qt::RightButton, {}, title);
    const QList<QAction*> onText = openMenuActions();
    EXPECT_TRUE(onText.contains(web.action(QWebEnginePage::Copy)));
    for (QAction* action : onText)
        EXPECT_TRUE(editing.contains(action)) << action->text().toStdString();

    // on the page itself, nothing selected: nothing of the browser's own, if a menu opens at all
    web.runJavaScript(QStringLiteral("getSelection().removeAllRanges();"));
    QTest::mouseClick(inThePage(page), Qt::RightButton, {}, QPoint(700, 500));
    for (QAction* action : openMenuActions(3000))
        EXPECT_FALSE(browsers.contains(action)) << action->text().toStdString();
}

// A page's console messages reach the log with their source's address cut to its place: an
// address's query and fragment may hold a secret (the dashboard's holds the one-time password
// of the sign-in), which no log may keep.
TEST(WebviewFlowPage, ConsoleMessagesNameTheirSourceWithoutQueryOrFragment)
{
    static QList<std::pair<QString, QString>> messages; // source, text
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category) == QLatin1String("js"))
                messages.append({QString::fromUtf8(context.file), message});
        });
    {
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/speaks?otp=491827#code=5530");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/speaks"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, kWaitLimit));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).second, QStringLiteral("the page speaks"));
        EXPECT_EQ(messages.at(0).first, QString::fromStdString(rig.sites.trustedUrl("/speaks")));
    }
    qInstallMessageHandler(previous);
}

// The token identity stub's change-PIN page sends its form once while its post is on its way:
// the second press of a double click with a wrong current PIN is no second wrong try. A press
// once the answer is there sends again.
TEST(TokenIdentityStubPage, TheChangePinPageSendsOnceWhileItsPostIsOnItsWay)
{
    token_identity_stub::TokenIdentityStub stub;
    ASSERT_GT(stub.start(), 0);
    httplib::Client client(stub.baseUrl());
    const auto signedIn = client.Post("/signin", {{"Origin", stub.baseUrl()}},
                                      httplib::Params{{"user", "10004"}, {"otp", "1"}});
    ASSERT_TRUE(signedIn);
    ASSERT_EQ(signedIn->status, 302);

    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(QString::fromStdString(stub.baseUrl() + "/pin?token=t")));
    ASSERT_TRUE(finished.wait(kWaitLimit));
    const auto run = [&](const QString& script) {
        std::optional<QVariant> answer;
        page.runJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitLimit));
        return answer.value_or(QVariant());
    };
    const auto answered = [&](const QString& text) {
        return QTest::qWaitFor(
            [&] { return run(QStringLiteral("document.getElementById('answer').textContent")).toString() == text; },
            kWaitLimit);
    };
    // every post the page sends is counted as it leaves
    run(QStringLiteral("window.sent = 0; const send = window.fetch;"
                       "window.fetch = function () { ++window.sent; return send.apply(this, arguments); }; 0"));
    const QString wrongTry = QStringLiteral(
        "['current', 'new', 'confirm'].forEach(function (n, i) {"
        " document.getElementById(n).value = i ? '2468' : '0000'; });");
    run(wrongTry + QStringLiteral("document.getElementById('change').click(); document.getElementById('change').click();"
                                  " window.sent"));
    EXPECT_EQ(run(QStringLiteral("window.sent")).toInt(), 1);
    EXPECT_TRUE(answered(QStringLiteral("The current PIN is not right. 4 more wrong PINs lock PIN changes.")));

    // the answer has emptied the form in place: the rest of a double click sends nothing over it
    run(QStringLiteral("document.getElementById('change').click(); window.sent"));
    EXPECT_EQ(run(QStringLiteral("window.sent")).toInt(), 1) << "the emptied form was sent over the answer";
    EXPECT_TRUE(answered(QStringLiteral("The current PIN is not right. 4 more wrong PINs lock PIN changes.")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !run(QStringLiteral("document.getElementById('change').disabled")).toBool(); },
                                kWaitLimit));
    run(wrongTry + QStringLiteral("document.getElementById('change').click(); window.sent"));
    EXPECT_EQ(run(QStringLiteral("window.sent")).toInt(), 2);
    EXPECT_TRUE(answered(QStringLiteral("The current PIN is not right. 3 more wrong PINs lock PIN changes.")));
}

// Starts an endless script in the document on screen, a moment from now, as a page that stops
// working does once it has loaded.
void hangSoon(WebviewFlowPage& page, LoopbackSites& sites)
{
    const int ran = sites.scriptsRan;
    page.webPage().runJavaScript(
        QString::fromStdString("setTimeout(function () { " + sayingItRuns("for (;;) {}") + " }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sites.scriptsRan > ran; }, kWaitLimit));
}

// A page at rest that stops answering (its script never ends, nothing loading) never holds the
// user: a press in or over it that its document has not answered within a few seconds brings
// our message that the page stopped working, with Retry (the page afresh, in a new renderer)
// and, once signed in, Log out, which always works. A page busy for a moment at each press, as
// the user types, is left alone.
TEST(WebviewFlowPage, APageAtRestThatStopsAnsweringIsNoticedAtTheUsersPress)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    {
        SCOPED_TRACE("busy for a moment at each key");
        page.webPage().runJavaScript(QStringLiteral(
            "document.addEventListener('keydown', function () { var t = Date.now(); while (Date.now() - t < 1500) {} });"));
        for (int key = 0; key < 3; ++key) {
            QTest::keyClick(inThePage(page), Qt::Key_A);
            EXPECT_TRUE(QTest::qWaitFor([&] { return page.pageLoad().state() == PageLoad::State::atRest; }, kWaitLimit));
            rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        }
        EXPECT_EQ(failureShown(page), "");
    }
    {
        SCOPED_TRACE("the sign-in page stops answering: a key");
        hangSoon(page, rig.sites);
        QTest::keyClick(inThePage(page), Qt::Key_B);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page), ""); // a few seconds first
        rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        EXPECT_EQ(shownButton(page, "Log out"), nullptr);
        now += std::chrono::seconds(5);
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(loaded(page, "/login"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
    }
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    {
        SCOPED_TRACE("signed in, the change-PIN page stops answering: a click on it");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(loaded(page, "/pin"));
        hangSoon(page, rig.sites);
        now += std::chrono::seconds(5);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, page.height() / 2));
        QTest::qWait(300);
        rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        EXPECT_NE(shownButton(page, "Retry"), nullptr);
        EXPECT_NE(shownButton(page, "To the dashboard"), nullptr);
        EXPECT_NE(shownButton(page, "Log out"), nullptr);
        const int visits = rig.sites.dashboardVisits;
        now += std::chrono::seconds(5);
        tap(shownButton(page, "To the dashboard"));
        ASSERT_TRUE(loaded(page, "/index.html"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        static_cast<void>(visits);
    }
    {
        SCOPED_TRACE("signed in, the dashboard stops answering: Escape");
        hangSoon(page, rig.sites);
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::qWait(300);
        rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("pageStopped 0"); }, kWaitLimit));
        QAbstractButton* logout = shownButton(page, "Log out");
        ASSERT_NE(logout, nullptr);
        const int logouts = rig.logouts;
        now += std::chrono::seconds(5);
        tap(logout);
        EXPECT_EQ(rig.logouts, logouts + 1);
    }
}
// The sign-in page's first load led on to a navigation that the page refuses (another site's
// redirect to the redirect address, dropped): no page came, and the page does not stand empty,
// without a word and without a way on; our message says what happened, with Retry.
TEST(WebviewFlowPage, AFirstLoadThatEndsInARefusedNavigationLeavesOurMessageWithRetry)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    const std::string evil = rig.redirectUri + "#access_token=t&code=evil";
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     withParameter(rig.sites.foreignUrl("/bounce"), "to", evil).toStdString())
                           .toStdString();
    WebviewFlowPage page(rig.args);
    QStringList started;
    recordStarts(page, started);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("badAddress"); }, kWaitLimit))
        << "at " << page.webPage().url().toString().toStdString() << ", state " << int(page.pageLoad().state());
    EXPECT_FALSE(coverShown(page));
    // it stays: the page's clocks end nothing more
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
    QTest::qWait(300);
    EXPECT_TRUE(failureShown(page).startsWith("badAddress"));
    // Retry asks for the sign-in page again, and it leads on once more to our message, with Retry
    const qsizetype starts = started.size();
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > starts; }, kWaitLimit));
    EXPECT_EQ(started.at(starts), "/bounce");
    for (int round = 0; round < 3 && page.pageLoad().waiting(); ++round) {
        QTest::qWait(500);
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.pageLoad().waiting() && shownButton(page, "Retry") != nullptr; }, kWaitLimit));
    EXPECT_TRUE(rig.repository.logins.empty());
    EXPECT_TRUE(rig.repository.activations.empty());
}

// The configured site's server signs the user in at once, its redirect answering the first load:
// no page came, and none is needed. Where the sign-in goes through, the dashboard comes without a
// word of ours before it; where it is refused, our message with Retry stands in place of the page
// that never came.
TEST(WebviewFlowPage, ASignInByTheFirstLoadsRedirectNeedsNoPage)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the sign-in refused" : "the sign-in goes through");
        FlowRig rig;
        if (refused)
            rig.repository.loginAnswer = authentication::LoginFailure{};
        const std::string token = testTokenFor("demobank", "10004");
        rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                         rig.redirectUri + "#access_token=" + token + "&code=c1")
                               .toStdString();
        WebviewFlowPage page(rig.args);
        QStringList said; // every message of ours shown
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
                said << shown;
        });
        watch.start(5);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.logins.size() == 1; }, kWaitLimit));
        if (refused) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit));
            EXPECT_TRUE(failureShown(page).startsWith("badAddress"));
            EXPECT_FALSE(coverShown(page));
        } else {
            ASSERT_TRUE(loaded(page, "/index.html"));
            QTest::qWait(300);
            EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString();
        }
    }
}

// Stop, Escape or the way back pressed while the page on screen is asked before the web
// dashboard's first load (its document busy) leave no white cover for good: our message says
// that the user stopped the loading, with Retry, which asks for the dashboard, and Log out.
TEST(WebviewFlowPage, StoppingTheDashboardsFirstLoadLeavesOurMessageWithAWayOn)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.repository.activationClock = &rig.clock; // the SDK answers once the test moves the clock
    rig.repository.activationTime = std::chrono::seconds(1);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.activations.size() == 1; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    hangSoon(page, rig.sites);
    rig.clock.advance(std::chrono::seconds(1)); // signed in: the dashboard is asked for
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isLoaderShown(); }, kWaitLimit));
    QTest::qWait(300);
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
    EXPECT_FALSE(page.isLoaderShown());
    EXPECT_FALSE(coverShown(page));
    EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
    ASSERT_NE(shownButton(page, "Log out"), nullptr);
    EXPECT_EQ(rig.sites.dashboardVisits, 0);
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime); // the sign-in page's document still does not answer
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// Escape under the cover once the server's redirect answered the sign-in form, while the page's
// document is still busy with it, says that the server had answered, never that the user
// stopped the loading before it did.
TEST(WebviewFlowPage, StoppingThePageAtWorkOnTheServersAnswerSaysTheServerAnswered)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    untilTheDocumentsWord(page, rig, 4000);
    ASSERT_TRUE(coverShown(page));
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stoppedAnswered 0"; }, kWaitLimit));
    EXPECT_FALSE(coverShown(page));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(loaded(page, "/signin"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
}

// The sign-in page's script runs away as the page is left for the web dashboard, once the
// sign-in was reported: the dashboard's one-time password went out, and our message that says
// so offers what it says (Log out), never Retry nor a way back to a page that is not there.
TEST(WebviewFlowPage, ASignInPageThatHangsAsItIsLeftLeavesLogOut)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    page.webPage().runJavaScript(
        QStringLiteral("addEventListener('pagehide', function () { for (;;) {} }); 0"));
    QTest::qWait(300);
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits == 1; }, kWaitLimit));
    QTest::qWait(1000);
    for (int step = 0; step < 4 && failureShown(page).isEmpty(); ++step) {
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(500);
        rig.clock.advance(kQuestionTime);
        QTest::qWait(500);
    }
    if (failureShown(page).isEmpty()) {
        // the engine did not wait for the page's script: the dashboard came
        EXPECT_TRUE(loaded(page, "/index.html"));
        return;
    }
    QTest::qWait(1000); // the engine's word that the renderer and the load went
    EXPECT_TRUE(failureShown(page).endsWith("sign in again"));
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
    ASSERT_NE(shownButton(page, "Log out"), nullptr);
    now += std::chrono::seconds(5);
    page.handleEscape();
    QTest::qWait(500);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    const int logouts = rig.logouts;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
}

// The signed-in user's web dashboard: its address holds the one-time password of the sign-in,
// which is asked of the bank once.
void expectSignInAgain(WebviewFlowPage& page)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_TRUE(failureShown(page).endsWith(QStringLiteral("sign in again"))) << failureShown(page).toStdString();
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    EXPECT_NE(shownButton(page, "Log out"), nullptr);
}

// Waits until `count` main-frame loads have ended since `ended` began, and no other is under way.
bool loadsEnded(WebviewFlowPage& page, const QSignalSpy& ended, int count)
{
    return QTest::qWaitFor([&] { return ended.count() >= count && !page.webPage().isLoading(); }, kWaitLimit);
}

// A dashboard request that reached the bank and whose connection was then closed (an empty
// answer, a reset) may have been taken: it is never sent again, neither by Retry (which the
// message no longer offers) nor by a reload; the message says that a new sign-in is the way.
TEST(WebviewFlowPage, ADashboardRequestTheBankGotIsNeverSentAgainWhateverCameOfIt)
{
    for (const auto closing : {SilentSite::Closing::emptyAnswer, SilentSite::Closing::reset}) {
        SCOPED_TRACE(closing == SilentSite::Closing::reset ? "a reset" : "an empty answer");
        SilentSite bank;
        bank.closing = closing;
        FlowRig rig;
        rig.args.dashboardUrl = bank.url("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        expectSignInAgain(page);
        EXPECT_EQ(bank.requests, 1);
        if (auto* retry = shownButton(page, "Retry")) {
            tap(retry);
            ASSERT_TRUE(QTest::qWaitFor([&] { return bank.requests > 1; }, kWaitLimit));
        }
        // the engine's reload, as its menu or the page's script asks for it
        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(loadsEnded(page, ended, 1));
        expectSignInAgain(page);
        EXPECT_EQ(bank.requests, 1);
    }
}

// The dashboard's address written with its scheme's default port, which the engine drops from
// the request, is known as sent all the same: a reload never asks for it again.
TEST(WebviewFlowPage, TheDashboardsAddressWithItsDefaultPortIsKnownAsSent)
{
    httplib::Server bank;
    std::atomic<int> visits{0};
    bank.Get("/index.html", [&visits](const httplib::Request&, httplib::Response& response) {
        ++visits;
        response.set_header("Cache-Control", "no-store");
        response.set_content("<!doctype html><title>dashboard</title><p>dashboard</p>", "text/html");
    });
    if (!bank.bind_to_port("127.0.0.1", 80))
        GTEST_SKIP() << "port 80 of the loopback address cannot be had here";
    std::thread serving([&bank] { bank.listen_after_bind(); });
    const auto stop = qScopeGuard([&] {
        bank.stop();
        serving.join();
    });
    FlowRig rig;
    rig.args.dashboardUrl = "http://127.0.0.1:80/index.html?type=oneshot&loginotp={otp}&userId={userId}";
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_EQ(visits, 1);

    QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
    page.webPage().triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(loadsEnded(page, ended, 1));
    expectSignInAgain(page);
    EXPECT_EQ(visits, 1);
}

// Once the bank refused a form of the dashboard with its own page, neither the bank's own
// location.reload() of that page nor the engine's reload asks for the dashboard's address
// again (nor sends the form again): the page says that a new sign-in is the way.
TEST(WebviewFlowPage, AReloadOfTheBanksRefusalOfADashboardFormNeverAsksForTheDashboardAgain)
{
    const struct
    {
        const char* name;
        std::function<void(WebviewFlowPage&)> reload;
        int loads; // that end: the refused POST's own, then the fresh load in its place
    } reloads[] = {
        {"the bank's location.reload()",
         [](WebviewFlowPage& page) { page.webPage().runJavaScript(QStringLiteral("location.reload();")); }, 2},
        {"the engine's reload", [](WebviewFlowPage& page) { page.webPage().triggerAction(QWebEnginePage::Reload); }, 1},
    };
    for (const auto& c : reloads) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
        ASSERT_EQ(rig.sites.dashboardVisits, 1);
        page.webPage().runJavaScript(
            QStringLiteral("var f = document.createElement('form'); f.method = 'post'; f.action = location.href;"
                           "document.body.appendChild(f); f.submit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "refused by the bank"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/index.html"));

        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
        c.reload(page);
        ASSERT_TRUE(loadsEnded(page, ended, c.loads));
        expectSignInAgain(page);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_EQ(rig.sites.posts, 1);
    }
}

// Our message over a page at rest that stopped answering takes the keyboard: Enter retries.
// Once Retry's page came and the cover went, typing goes to the page again.
TEST(WebviewFlowPage, TheMessageOverAPageThatStoppedAnsweringTakesTheKeyboardAndGivesItBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(page)->hasFocus(); }, kWaitLimit));
    hangSoon(page, rig.sites);
    QTest::keyClick(inThePage(page), Qt::Key_B);
    QTest::qWait(300);
    rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    ASSERT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_TRUE(shownButton(page, "Retry")->hasFocus());
    now += std::chrono::seconds(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inThePage(page)->hasFocus(); }, kWaitLimit));
    page.webPage().runJavaScript(
        QStringLiteral("document.addEventListener('keydown', function (e) { document.title = 'typed ' + e.key; }); 0"));
    QTest::qWait(300);
    now += std::chrono::seconds(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "typed x"; }, kWaitLimit)) << page.webPage().title().toStdString();
}

// The page closed while a press's question waits on a page that stopped answering, once our
// message said so (its renderer ending), and while Retry waits for that renderer's end: nothing
// of it acts afterwards.
TEST(WebviewFlowPage, APageClosedWhileAPressIsAskedOrItsMessageStandsLeavesNothing)
{
    for (int moment = 0; moment < 3; ++moment) {
        SCOPED_TRACE(moment);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto page = std::make_unique<WebviewFlowPage>(rig.args);
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        hangSoon(*page, rig.sites);
        QTest::keyClick(inThePage(*page), Qt::Key_B);
        QTest::qWait(300);
        ASSERT_EQ(page->pageLoad().state(), PageLoad::State::probing);
        if (moment >= 1) {
            rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
            ASSERT_EQ(failureShown(*page), "pageStopped 0");
        }
        if (moment == 2) {
            now += std::chrono::seconds(5);
            tap(shownButton(*page, "Retry"));
            ASSERT_TRUE(page->pageLoad().waiting());
        }
        const int logouts = rig.logouts;
        page.reset();
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(1000);
        EXPECT_EQ(rig.logouts, logouts);
    }
}


// Answers a box of a page's script with OK, stopping the page's further boxes where the box
// offers it.
void okStoppingWhereOffered(QDialog& box)
{
    if (box.findChild<QCheckBox*>() != nullptr)
        stopping(pressOk)(box);
    else
        pressOk(box);
}

// Presses a way back until the page shows `path`: the first press may only stop the load under way.
bool leftFor(WebviewFlowPage& page, const QString& path, const std::function<void()>& press)
{
    for (int presses = 0; presses < 3; ++presses) {
        press();
        if (QTest::qWaitFor([&] { return page.webPage().url().path() == path && !page.webPage().isLoading(); }, kWaitLimit))
            return true;
    }
    return false;
}

// A page that opens a box at each of its loads (its script alerts and reloads the page as it
// loads) holds nobody: each box is the first of its document, but a box that comes within a few
// seconds of the last box of the same site closed (on the page's clock), across the site's
// reloads, offers to stop the page's further boxes, as one of the same document does. Once
// stopped, the page goes on without boxes, and so does every page of that site (its alerts show
// nothing, its confirms are refused), until the user leaves it: for another site's page, or by a
// way back. A box long after the last one, or after another site's, is a first box again.
TEST(WebviewFlowPage, APageThatOpensABoxAtEachOfItsLoadsCanBeStoppedAndLeft)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const QUrl reloading = boxPage(rig.sites.trustedUrl("/box"), {{"js", "alert('again'); location.reload();"}});
    // alerts once and then tells that its script went on
    const auto once = [&](const std::string& box) {
        return boxPage(box, {{"js", "alert('once'); document.title = 'went on';"}, {"ms", "0"}});
    };
    const auto altLeft = [&] {
        page.activateWindow();
        QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier);
    };
    const auto quiet = [&](std::size_t seen, const ScriptBoxes& boxes) {
        QTest::qWait(1000); // a box would have come by now
        return boxes.seen.size() == seen;
    };
    struct Case
    {
        const char* name;
        std::chrono::milliseconds gap; // on the page's clock, from the first box's close to the next box
        bool offered;
    };
    const Case cases[] = {
        {"at once", 0ms, true},
        {"just within the limit", FlowWebPage::kBoxesInARow - 1ms, true},
        {"at the limit", FlowWebPage::kBoxesInARow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.clock.advance(std::chrono::minutes(1)); // long after the boxes before
        const auto gap = c.gap;
        ScriptBoxes boxes(page, {[&rig, gap](QDialog& box) {
                                     pressOk(box);
                                     // once the box has gone: its close is timed first
                                     QTimer::singleShot(0, [&rig, gap] { rig.clock.advance(gap); });
                                 }},
                          okStoppingWhereOffered);
        page.webPage().load(reloading);
        const std::size_t stopped = c.offered ? 2 : 3;
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == stopped; }, kWaitLimit)) << boxes.seen.size();
        EXPECT_FALSE(boxes.seen[0].stopOffered);
        EXPECT_EQ(boxes.seen[1].stopOffered, c.offered);
        EXPECT_TRUE(boxes.seen.back().stopOffered);
        // the page goes on reloading, without a box
        EXPECT_TRUE(quiet(stopped, boxes));
        // and the way back leaves it
        ASSERT_TRUE(leftFor(page, "/login", altLeft));
        EXPECT_EQ(boxes.seen.size(), stopped);
    }
    {
        SCOPED_TRACE("the stop holds for the site until the user leaves it");
        rig.clock.advance(std::chrono::minutes(1));
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk}, pressOk);
        page.webPage().load(reloading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        // another page of the site, loaded by the application, opens no box
        page.webPage().load(once(rig.sites.trustedUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "went on"; }, kWaitLimit));
        EXPECT_TRUE(quiet(2, boxes));
        // another site's page opens its boxes, its first as a first box
        page.webPage().load(once(rig.sites.foreignUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[2].stopOffered);
        // and so does the site once the user left it
        page.webPage().load(once(rig.sites.trustedUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 4; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[3].stopOffered);
    }
    {
        SCOPED_TRACE("a way back leaves the site's stop");
        rig.clock.advance(std::chrono::minutes(1));
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk}, pressOk);
        page.webPage().load(reloading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        ASSERT_TRUE(leftFor(page, "/login", altLeft));
        page.webPage().load(once(rig.sites.trustedUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
        EXPECT_EQ(boxes.seen[2].message, "once");
    }
}

// Every way back works while a box of a page's script is open: the box goes with the page (its
// close counts as Cancel, and the page's script goes on with that answer) and the way back leads
// on, home, also from a page that opens a box at each of its loads under the cover of its load:
// the back bar's control and the mouse's back button over the page behind the box, Alt+Left and
// the mouse's back button in the box itself. Nothing else of the page behind the box takes a press.
TEST(WebviewFlowPage, EveryWayBackLeavesAPageWhileItsBoxIsOpen)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    // a cancelled question is counted with the clicks (a request that outlives its page)
    const std::string asks = "if (!confirm('stay?')) fetch('/clicked', {method: 'POST', keepalive: true});";
    struct Way
    {
        const char* name;
        std::function<void(QDialog& box)> press;
    };
    const Way ways[] = {
        {"the back bar",
         [&](QDialog&) {
             QWidget* back = backControl(page);
             ASSERT_NE(back, nullptr);
             ASSERT_TRUE(back->isVisible());
             QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, back->mapTo(&page, back->rect().center()));
         }},
        {"the mouse's back button over the page",
         [&](QDialog&) { QTest::mouseClick(page.windowHandle(), Qt::BackButton, {}, QPoint(30, page.height() - 30)); }},
        {"Alt+Left in the box", [](QDialog& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button over the box",
         [](QDialog& box) { QTest::mouseClick(box.windowHandle(), Qt::BackButton, {}, QPoint(5, 5)); }},
    };
    struct Page
    {
        const char* name;
        std::string js;
        bool loading; // the box comes under the cover of the page's load
    };
    const Page pages[] = {
        {"a page that asks once it has loaded", asks, false},
        {"a page that asks and reloads as it loads", asks + " location.reload();", true},
    };
    for (const Page& shown : pages) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(shown.name) + ", " + way.name);
            rig.clock.advance(std::chrono::minutes(1));
            // from a page off the home page, which has the back bar
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
            ASSERT_TRUE(loaded(page, "/help"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            const int clicks = rig.sites.linkClicks;
            bool covered = false;
            ScriptBoxes boxes(page, {[&](QDialog& box) {
                                  covered = coverShown(page);
                                  // a press on the page's own button behind the box goes nowhere
                                  QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
                                  QTest::qWait(300);
                                  now += std::chrono::seconds(1);
                                  way.press(box);
                                  if (!QTest::qWaitFor([&] { return !box.isVisible(); }, 3000))
                                      box.reject(); // the test goes on
                              }},
                              pressOk);
            page.webPage().load(shown.loading ? boxPage(rig.sites.trustedUrl("/box"), {{"js", shown.js}})
                                              : boxPage(rig.sites.trustedUrl("/box"), {{"js", shown.js}, {"ms", "300"}}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
            EXPECT_EQ(covered, shown.loading);
            EXPECT_TRUE(loaded(page, "/login"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.linkClicks == clicks + 1; }, kWaitLimit)) << rig.sites.linkClicks - clicks;
            QTest::qWait(500);
            EXPECT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(page.webPage().url().path(), "/login");
            EXPECT_EQ(rig.sites.linkClicks, clicks + 1);
            EXPECT_FALSE(coverShown(page));
        }
    }
}

// The window's close works while a box of a page's script is open: nothing blocks the window (the
// window system's close reaches it), and the box goes with the closed window, as Cancel, the
// page's script going on.
TEST(WebviewFlowPage, TheWindowClosesWhileABoxIsOpen)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    bool blocked = true;
    bool boxWent = false;
    ScriptBoxes boxes(page, {[&](QDialog& box) {
        blocked = QGuiApplication::modalWindow() != nullptr;
        page.close();
        boxWent = QTest::qWaitFor([&] { return !box.isVisible(); }, 3000);
        if (!boxWent)
            box.reject(); // the test goes on
    }});
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", "document.title = confirm('close?') ? 'OK' : 'Cancel';"}, {"ms", "0"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
    EXPECT_FALSE(blocked);
    EXPECT_TRUE(boxWent);
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "Cancel"; }, kWaitLimit)) << page.webPage().title().toStdString();
}


// --- the page over the dashboard (change PIN), attacked ---

// The dashboard's page kept below change PIN; null where none is.
FlowWebPage* keptPage(WebviewFlowPage& page)
{
    for (auto* other : page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly))
        if (other != &page.webPage())
            return other;
    return nullptr;
}

// Signed in, the dashboard marked, change PIN opened over it (its page loaded, or with `held`
// the load under its cover).
void changePinOver(FlowRig& rig, WebviewFlowPage& page, std::chrono::milliseconds& now, const char* path = "/pin")
{
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_EQ(rig.sites.dashboardVisits, 1);
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    if (std::string_view(path) == "/held")
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    else
        ASSERT_TRUE(loaded(page, path));
    ASSERT_NE(keptPage(page), nullptr);
}

// The dashboard's own document, below change PIN, goes nowhere of its own (as a dashboard's
// session check may try, on a timer): back on it, it is the dashboard as it was, at rest, and
// nothing of its navigation reached the bank, neither a page that fails nor one that never answers.
TEST(WebviewFlowPage, TheDashboardBelowChangePinGoesNowhereOfItsOwn)
{
    const struct
    {
        const char* name;
        const char* to;
    } cases[] = {{"a page that fails", "/status?code=500"}, {"a page that never answers", "/held"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.sites.held = true;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        page.webPage().runJavaScript(
            QStringLiteral("setTimeout(function () { location.href = '%1'; }, 1500);").arg(QLatin1String(c.to)));
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(loaded(page, "/pin"));
        FlowWebPage* kept = keptPage(page);
        ASSERT_NE(kept, nullptr);
        QTest::qWait(3000); // its timer has gone off
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_EQ(page.webPage().url().path(), "/index.html");
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(page.webPage().isLoading());
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
        EXPECT_EQ(rig.sites.heldVisits, 0);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        rig.sites.held = false;
    }
}

// The change-PIN page's renderer goes, and the one the app ends for its hang: the way back
// still shows the dashboard as it was (its renderer is its own).
TEST(WebviewFlowPage, ChangePinRendererGoneThenBackShowsTheDashboard)
{
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "the change-PIN page hangs" : "its renderer killed");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        changePinOver(rig, page, now);
        FlowWebPage* kept = keptPage(page);
        std::printf("renderers: change PIN %lld, dashboard %lld\n", (long long)page.webPage().renderProcessPid(),
                    (long long)kept->renderProcessPid());
        if (hang) {
            hangSoon(page, rig.sites);
            now += std::chrono::seconds(5);
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, page.height() / 2));
            QTest::qWait(300);
            rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        } else {
            killRenderer(page);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_FALSE(kept->isRendererGone());
        now += std::chrono::seconds(5);
        tap(shownButton(page, "To the dashboard"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The kept dashboard's renderer goes while change PIN is over it: every way back shows our
// message, with Log out and without Retry (its address holds the spent password), never a blank page.
TEST(WebviewFlowPage, KeptDashboardRendererGoneThenEveryWayBack)
{
    enum class Way { escape, altLeft, backBar, mouseBack };
    for (const Way way : {Way::escape, Way::altLeft, Way::backBar, Way::mouseBack}) {
        SCOPED_TRACE(int(way));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        changePinOver(rig, page, now);
        FlowWebPage* kept = keptPage(page);
        const qint64 renderer = kept->renderProcessPid();
        ASSERT_GT(renderer, 0);
        ASSERT_NE(renderer, page.webPage().renderProcessPid());
        QSignalSpy gone(kept, &QWebEnginePage::renderProcessTerminated);
        ::kill(static_cast<pid_t>(renderer), SIGKILL);
        ASSERT_TRUE(gone.wait(kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        switch (way) {
        case Way::escape:
            page.handleEscape();
            break;
        case Way::altLeft:
            page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
            QTest::qWait(300);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
            break;
        case Way::backBar:
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            break;
        case Way::mouseBack: {
            const QPoint middle(400, 300);
            QWidget* under = page.childAt(middle);
            QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
            break;
        }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        const bool said = QTest::qWaitFor([&] { return failureShown(page).startsWith("pageStopped 0"); }, 10000);
        EXPECT_TRUE(said) << "shown: '" << failureShown(page).toStdString() << "' view visible "
                          << page.findChild<QWebEngineView*>()->isVisible() << " renderer gone "
                          << kept->isRendererGone() << " loading " << kept->isLoading() << " url "
                          << kept->url().toString().toStdString() << " dashboard visits " << rig.sites.dashboardVisits
                          << " state " << int(page.pageLoad().state()) << " cover " << coverShown(page);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        if (!said)
            continue;
        EXPECT_EQ(shownButton(page, "Retry"), nullptr);
        EXPECT_NE(shownButton(page, "Log out"), nullptr);
        EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
        // the keyboard is on our message: Escape and Enter do nothing that asks the bank
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(1000);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_TRUE(failureShown(page).startsWith("pageStopped 0"));
    }
}

// The page closes (a sign-out by inactivity) while change PIN is over the dashboard, while its
// load runs, with a box open on it, and right after a way back: nothing is left, nothing freed is touched.
TEST(WebviewFlowPage, PageClosedWithChangePinOverTheDashboard)
{
    enum class When { shown, loading, boxOpen, afterBack, afterBackAtOnce };
    for (const bool later : {true, false}) {
        for (const When when : {When::shown, When::loading, When::boxOpen, When::afterBack, When::afterBackAtOnce}) {
            if (when == When::boxOpen && !later)
                continue;
            SCOPED_TRACE(std::to_string(int(when)) + (later ? " deleteLater" : " delete"));
            std::chrono::milliseconds now{1000};
            const pym_ui::PressGuard guard([&] { return now; });
            FlowRig rig;
            if (when == When::loading)
                rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
            if (when == When::boxOpen)
                rig.args.changePinUrl = rig.sites.trustedUrl("/box?ms=800&js=alert(1)&t={access_token}");
            auto& page = *new WebviewFlowPage(rig.args);
            const QPointer<WebviewFlowPage> alive(&page);
            const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
            ScriptBoxes boxes(page, {[&](QDialog&) { page.deleteLater(); }});
            ASSERT_TRUE(shownActive(page));
            ASSERT_TRUE(loaded(page, "/login"));
            signInThroughTheRedirect(rig, page);
            ASSERT_TRUE(loaded(page, "/index.html"));
            rig.sites.held = when == When::loading;
            now += std::chrono::seconds(5);
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
            if (when == When::loading) {
                ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
            } else if (when == When::boxOpen) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit)) << boxes.seen.size();
                QTest::qWait(1000);
                continue;
            } else {
                ASSERT_TRUE(loaded(page, "/pin"));
            }
            ASSERT_NE(keptPage(page), nullptr);
            if (when == When::afterBack || when == When::afterBackAtOnce) {
                now += std::chrono::seconds(5);
                page.handleEscape();
                if (when == When::afterBack)
                    QTest::qWait(200);
            }
            if (later)
                page.deleteLater();
            else
                delete &page;
            ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
            QTest::qWait(1000);
            rig.sites.held = false;
        }
    }
}

// Every way back from change PIN leaves the keyboard in the dashboard, as the dashboard's
// reload did: a key typed goes to the dashboard's document.
TEST(WebviewFlowPage, TheKeyboardIsOnTheDashboardAfterEveryWayBack)
{
    enum class Way { escape, altLeft, backBar, messagesBack };
    for (const Way way : {Way::escape, Way::altLeft, Way::backBar, Way::messagesBack}) {
        SCOPED_TRACE(int(way));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        if (way == Way::messagesBack)
            rig.args.changePinUrl = rig.sites.trustedUrl("/status?code=500&t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral(
            "window.keys = 0; document.addEventListener('keydown', function () { window.keys++; });"));
        ASSERT_EQ(windowValue(page, "keys"), "");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (way == Way::messagesBack) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        } else {
            ASSERT_TRUE(loaded(page, "/pin"));
            page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        }
        FlowWebPage* kept = keptPage(page);
        ASSERT_NE(kept, nullptr);
        now += std::chrono::seconds(5);
        switch (way) {
        case Way::escape:
            page.handleEscape();
            break;
        case Way::altLeft:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
            break;
        case Way::backBar:
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            break;
        case Way::messagesBack:
            tap(shownButton(page, "To the dashboard"));
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        QTest::qWait(500);
        auto* view = page.findChild<QWebEngineView*>();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused != nullptr && (focused == view || view->isAncestorOf(focused)))
            << (focused ? focused->metaObject()->className() : "nothing");
        if (focused != nullptr)
            QTest::keyClick(focused, Qt::Key_A);
        EXPECT_TRUE(QTest::qWaitFor([&] { return windowValue(page, "keys") == "1"; }, 3000))
            << windowValue(page, "keys").toStdString();
    }
}

// Our message over a change PIN that failed: Retry twice, then its way back; Log out.
TEST(WebviewFlowPage, ChangePinMessageRetryTwiceThenBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/status?code=500&t={access_token}");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    const int visits = rig.sites.statusVisits;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    QAbstractButton* again = shownButton(page, "Retry");
    if (again != nullptr)
        QTest::mouseClick(again, Qt::LeftButton); // the second press of a double one
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits > visits; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500" && !coverShown(page); }, kWaitLimit));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits > visits + 1; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500" && !coverShown(page); }, kWaitLimit));
    EXPECT_LE(rig.sites.statusVisits, visits + 2);
    now += std::chrono::seconds(5);
    tap(shownButton(page, "To the dashboard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    // change PIN again, its message, and Log out there
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    const int logouts = rig.logouts;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// Change PIN's load gets no answer: the time-out's message, then its way back.
TEST(WebviewFlowPage, ChangePinTimeOutThenBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
    WebviewFlowPage page(rig.args);
    rig.sites.held = true;
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    rig.clock.advance(PageLoad::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    // the server never answered: the message says so, as it did where change PIN loaded in the dashboard's page
    EXPECT_EQ(failureShown(page), "noAnswer 0");
    rig.sites.held = false;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "To the dashboard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_FALSE(coverShown(page));
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
}

// A box open on the change-PIN page when a way back is pressed: the box goes, the dashboard shows as it was.
TEST(WebviewFlowPage, ABoxOnChangePinAndEveryWayBack)
{
    enum class Way { escape, backBar, mouseBack, boxsBack };
    for (const Way way : {Way::escape, Way::backBar, Way::mouseBack}) {
        SCOPED_TRACE(int(way));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl =
            rig.sites.trustedUrl("/box?ms=800&js=document.title%3Dconfirm('leave%3F')%3F'OK'%3A'Cancel'&t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        QPointer<FlowWebPage> over;
        FlowWebPage* kept = nullptr;
        ScriptBoxes boxes(page, {[&](QDialog& box) {
            over = &page.webPage();
            kept = keptPage(page);
            now += std::chrono::seconds(5);
            switch (way) {
            case Way::escape:
                page.handleEscape();
                break;
            case Way::backBar:
                QTest::mouseClick(backControl(page), Qt::LeftButton);
                break;
            case Way::mouseBack:
            case Way::boxsBack: {
                const QPoint middle(400, 300);
                QWidget* under = box.childAt(box.rect().center()) ? &box : page.childAt(middle);
                QTest::mouseClick(under, Qt::BackButton, {}, under->rect().center());
                break;
            }
            }
        }});
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        ASSERT_NE(kept, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return over.isNull(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
    }
}

// Change PIN pressed twice quickly on the dashboard, and the dashboard's handlers called from
// the change-PIN page: one page over the dashboard, and one way back to it.
TEST(WebviewFlowPage, ChangePinTwiceAndHandlersFromTheChangePinPage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    int popups = 0;
    rig.args.showSinglePopUp = [&](QString, QString) { ++popups; };
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    page.webPage().runJavaScript(
        QStringLiteral("appHandlers.callHandler('changePin'); appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    QTest::qWait(1500);
    EXPECT_EQ(rig.sites.pinVisits, 1);
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size(), 2);
    // the dashboard's handlers from the change-PIN page
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('biometrics', {enabled: false});"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popups == 1; }, kWaitLimit));
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.pinVisits == 2; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_FALSE(backShown(page));
}


// A dashboard that names its views in its address (its own history.pushState, one document):
// change PIN asked there, the way back still never asks the bank for the dashboard's address.
TEST(WebviewFlowPage, ChangePinFromTheDashboardsOwnViewNeverAsksForItsAddressAgain)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(
        QStringLiteral("window.kept = 'as it was'; history.pushState({}, '', '/accounts');"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/accounts"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    std::printf("kept below: %s\n", keptPage(page) != nullptr ? "yes" : "no");
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() != "/pin" && !page.webPage().isLoading(); },
                                kWaitLimit));
    QTest::qWait(1000);
    std::printf("back at %s\n", qPrintable(page.webPage().url().path()));
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
}


// The change-PIN form's answer sends the window on to the dashboard's page (as a bank does once
// the PIN changed): the user is on that dashboard now. Change PIN from there, and back: the
// way back leads to the dashboard the user pressed it on, not to one left long ago.
TEST(WebviewFlowPage, ChangePinAnsweredWithTheDashboardThenChangePinAgainLeadsBackThere)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/pin?to=%2Fprg%3Fnext%3D%252Findex.html&t={access_token}");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'first';"));
    ASSERT_EQ(windowValue(page, "kept"), "first");
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_NE(keptPage(page), nullptr);
    std::printf("form action: %s\n", qPrintable(windowValue(page, "document.forms[0].action")));
    page.webPage().runJavaScript(QStringLiteral("document.forms[0].submit();"));
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(500);
    EXPECT_EQ(rig.sites.posts, 1);
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'second';"));
    ASSERT_EQ(windowValue(page, "kept"), "second");
    std::printf("pages: %d, back bar %d\n", int(page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size()),
                int(backShown(page)));
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    const int visits = rig.sites.dashboardVisits;
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html" && !page.webPage().isLoading(); },
                                kWaitLimit));
    QTest::qWait(500);
    EXPECT_EQ(windowValue(page, "kept"), "second") << "the way back shows a dashboard the user left before";
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// The change-PIN page's own way back (a Cancel that steps back in the history, as many pages
// have): before, it led to the dashboard; now the page over it has no history to step back in.
TEST(WebviewFlowPage, TheChangePinPagesOwnHistoryBackLeadsToTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    page.webPage().runJavaScript(QStringLiteral("history.back();"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html"; }, 5000))
        << "the change-PIN page's own Cancel leads nowhere";
}


// The hidden dashboard's own script opens a box while change PIN is over it; the page closes then.
TEST(WebviewFlowPage, ABoxOfTheHiddenDashboardAndThePageClosed)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    auto& page = *new WebviewFlowPage(rig.args);
    const QPointer<WebviewFlowPage> alive(&page);
    const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
    ScriptBoxes boxes(page, {[&](QDialog&) { page.deleteLater(); }});
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral(
        "setTimeout(function () { document.title = confirm('hidden?') ? 'OK' : 'Cancel'; }, 2500);"));
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    const QPointer<FlowWebPage> kept = keptPage(page);
    ASSERT_FALSE(kept.isNull());
    ASSERT_EQ(kept->title(), "dashboard");
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1 || kept.isNull() || kept->title() != "dashboard"; },
                                kWaitLimit));
    std::printf("box seen: %d, dashboard's title: %s\n", int(boxes.seen.size()),
                kept ? qPrintable(kept->title()) : "(gone)");
    if (!boxes.seen.empty()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, kWaitLimit));
        QTest::qWait(1000);
    }
}


// Stop (its cover's button, or Escape) pressed once while change PIN's page is coming: the user
// stays on the dashboard as it was, with nothing to read and nothing asked of the bank.
TEST(WebviewFlowPage, OneStopOfChangePinsLoadLeavesTheDashboardAsItWas)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the cover's Stop");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        rig.sites.held = true;
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(coverShown(page));
        now += std::chrono::seconds(5);
        if (escape)
            page.handleEscape();
        else
            tap(shownButton(page, "Stop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        QTest::qWait(500);
        rig.sites.held = false;
        EXPECT_EQ(failureShown(page), "") << "our message over an empty page in place of the dashboard";
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}


// Change PIN answered with no page (no content, or a file to download): the page on screen
// stays as it was, the dashboard, as the engine leaves a page whose load brought none.
TEST(WebviewFlowPage, ChangePinAnsweredWithNoPageLeavesTheDashboardAsItWas)
{
    for (const char* path : {"/nocontent?t={access_token}", "/download?t={access_token}"}) {
        SCOPED_TRACE(path);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl(path);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadingChanged);
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        QTest::qWait(3000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        QTest::qWait(500);
        std::printf("%s: shown '%s', back bar %d, url '%s'\n", path, qPrintable(failureShown(page)), int(backShown(page)),
                    qPrintable(page.webPage().url().toString()));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(windowValue(page, "kept"), "as it was") << "an empty page in place of the dashboard";
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}


// Change PIN's load under its cover ends in our message (its time-out, its renderer gone): the
// message stays over the page that failed, with its way back, until the user takes it; the engine's
// later word of the load's end shows nothing of the dashboard below meanwhile.
TEST(WebviewFlowPage, ChangePinsMessageUnderItsCoverStaysUntilTheUserLeavesIt)
{
    enum class End { timeOut, rendererGone, unreachable };
    const struct
    {
        const char* name;
        End end;
        const char* message;
    } cases[] = {{"its time-out", End::timeOut, "noAnswer 0"},
                 {"its renderer gone", End::rendererGone, "pageStopped 0"},
                 {"its server unreachable", End::unreachable, "unreachable 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = c.end == End::unreachable
                                    ? QStringLiteral("http://127.0.0.1:%1/pin?t={access_token}").arg(closedPort()).toStdString()
                                    : rig.sites.trustedUrl("/held?t={access_token}");
        WebviewFlowPage page(rig.args);
        rig.sites.held = true;
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (c.end != End::unreachable)
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        else // its message over the page of its own
            ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        FlowWebPage* kept = keptPage(page);
        ASSERT_NE(kept, nullptr);
        if (c.end == End::timeOut)
            rig.clock.advance(PageLoad::kNoAnswerTimeout);
        else if (c.end == End::rendererGone)
            killRenderer(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        QTest::qWait(1500); // the engine's word of the load's end
        EXPECT_EQ(failureShown(page), c.message);
        EXPECT_NE(&page.webPage(), kept) << "the dashboard came back by itself, the message gone";
        EXPECT_NE(shownButton(page, "To the dashboard"), nullptr);
        rig.sites.held = false;
        now += std::chrono::seconds(5);
        if (QAbstractButton* back = shownButton(page, "To the dashboard"))
            tap(back);
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// Stop of change PIN's load: whatever the page's clock does afterwards, the question Stop put to
// the page that went ends nothing of the dashboard that came back (neither our message nor its
// renderer), be its Stop the cover's, Escape, or the cover's pressed twice.
TEST(WebviewFlowPage, StopOfChangePinAsksNothingOfTheDashboardThatCameBack)
{
    enum class Press { coverStop, escape, coverStopTwice };
    for (const Press press : {Press::coverStop, Press::escape, Press::coverStopTwice}) {
        SCOPED_TRACE(int(press));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        FlowWebPage* dashboard = &page.webPage();
        const qint64 renderer = dashboard->renderProcessPid();
        rig.sites.held = true;
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(coverShown(page));
        now += std::chrono::seconds(5);
        if (press == Press::escape) {
            page.handleEscape();
        } else {
            QAbstractButton* stop = shownButton(page, "Stop");
            ASSERT_NE(stop, nullptr);
            tap(stop);
            if (press == Press::coverStopTwice)
                QTest::mouseClick(stop, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == dashboard && !coverShown(page); }, kWaitLimit));
        QTest::qWait(300);
        rig.clock.advance(kQuestionTime);
        QTest::qWait(300);
        rig.clock.advance(PageLoad::kNoAnswerTimeout);
        QTest::qWait(500);
        rig.sites.held = false;
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(dashboard->isRendererGone());
        EXPECT_EQ(dashboard->renderProcessPid(), renderer);
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
    }
}

// Stop of a load over a page whose document answers (at once, or once busy for a while, or by
// a load of its own that the engine starts): no message, however the page's clock runs on.
TEST(WebviewFlowPage, AStopOverADocumentThatAnswersLeavesThePageAlone)
{
    enum class After { answers, busyAWhile, loadsOnItsOwn };
    const struct
    {
        const char* name;
        After after;
    } cases[] = {{"it answers", After::answers},
                 {"busy 2.5 s", After::busyAWhile},
                 {"the engine's own new load", After::loadsOnItsOwn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        rig.sites.held = true;
        if (c.after == After::loadsOnItsOwn)
            page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { location.href = '/help'; }, 800);"));
        page.webPage().runJavaScript(QStringLiteral("location.href = '/held';"));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(coverShown(page));
        if (c.after == After::busyAWhile)
            page.webPage().runJavaScript(
                QStringLiteral("setTimeout(function () { var t = Date.now(); while (Date.now() - t < 2500) {} }, 50);"));
        QTest::qWait(100);
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        rig.sites.held = false;
        QTest::qWait(3000); // the busy document answers; the page's own load comes
        rig.clock.advance(kQuestionTime);
        QTest::qWait(500);
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(page.webPage().isRendererGone());
        if (c.after == After::loadsOnItsOwn)
            EXPECT_TRUE(loaded(page, "/help"));
        else
            EXPECT_TRUE(loaded(page, "/login"));
    }
}

// Stop, then at once the page closed while Stop's question is out, or the way back taken: nothing
// of the question is left (its answer, its time) to reach a page that went or the load that
// follows.
TEST(WebviewFlowPage, StopsQuestionEndsWithThePageAndWithTheWayBack)
{
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "the page closed" : "the way back");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto page = std::make_unique<WebviewFlowPage>(rig.args);
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        page->webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
        ASSERT_TRUE(loaded(*page, "/help"));
        rig.sites.held = true;
        page->webPage().runJavaScript(QStringLiteral("location.href = '/held';"));
        ASSERT_TRUE(waitingFor(*page, rig.sites.heldVisits, 1));
        keepDocumentBusy(*page, 1500); // Stop's question waits for the document
        now += std::chrono::seconds(5);
        page->handleEscape();
        ASSERT_FALSE(page->pageLoad().waiting());
        if (close) {
            page.reset();
            rig.clock.advance(kQuestionTime);
            QTest::qWait(2000);
            rig.sites.held = false;
            continue;
        }
        now += std::chrono::seconds(5);
        page->handleEscape(); // the way back, to the sign-in page
        rig.sites.held = false;
        QTest::qWait(2000);
        rig.clock.advance(kQuestionTime);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(*page), "");
        EXPECT_FALSE(page->webPage().isRendererGone());
    }
}

// Stop of a load of the change-PIN page's own over a document that stopped answering: our
// message comes over change PIN, its question ending that page's renderer only; its way back
// shows the dashboard as it was, its renderer running, without our message.
TEST(WebviewFlowPage, AStopOnAHungChangePinPageEndsOnlyItsOwnRenderer)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    changePinOver(rig, page, now);
    FlowWebPage* kept = keptPage(page);
    const qint64 dashboardRenderer = kept->renderProcessPid();
    const int ran = rig.sites.scriptsRan;
    rig.sites.held = true;
    page.webPage().runJavaScript(QString::fromStdString(sayingItRuns("location.href = '/held'; for (;;) {}")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan > ran; }, kWaitLimit));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    ASSERT_TRUE(coverShown(page));
    now += std::chrono::seconds(5);
    page.handleEscape(); // Stop
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    EXPECT_NE(&page.webPage(), kept);
    QTest::qWait(500);
    EXPECT_FALSE(kept->isRendererGone());
    rig.sites.held = false;
    now += std::chrono::seconds(5);
    QAbstractButton* back = shownButton(page, "To the dashboard");
    ASSERT_NE(back, nullptr);
    tap(back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    rig.clock.advance(kQuestionTime);
    QTest::qWait(500);
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(kept->renderProcessPid(), dashboardRenderer);
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// The dashboard's document went on to another page of the bank's, whose load the user stopped
// once it showed (a picture of it never came): that page is no dashboard. Change PIN from it
// opens nothing over it, and its way back leads to the dashboard, never to the page stopped.
TEST(WebviewFlowPage, ChangePinFromAStoppedPageOffTheDashboardLeadsBackToTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    rig.sites.held = true;
    page.webPage().runJavaScript(QStringLiteral("location.href = '/box?js=0&img=/held';"));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/box"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape(); // Stop: the page shown stays, its picture never comes
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && !page.webPage().isLoading(); }, kWaitLimit));
    rig.sites.held = false;
    QTest::qWait(300);
    ASSERT_EQ(page.webPage().url().path(), "/box");
    ASSERT_EQ(failureShown(page), "");
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    EXPECT_EQ(keptPage(page), nullptr) << "change PIN opened over a page that is no dashboard";
    now += std::chrono::seconds(5);
    page.handleEscape(); // the way back from change PIN
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && page.webPage().url().path() != "/pin"; }, kWaitLimit));
    QTest::qWait(500);
    EXPECT_EQ(page.webPage().url().path(), "/index.html") << "the way back from change PIN led off the dashboard";
}


// The first load's redirect reaches the redirect address, but with words that name nobody (no
// token, a token of no one): the sign-in holder signs nobody in and says nothing of it. No page
// came, and none will: the page does not stand empty for good, our message offers Retry.
TEST(WebviewFlowPage, AFirstLoadsRedirectThatNamesNobodyLeavesOurMessageWithRetry)
{
    const struct
    {
        const char* name;
        std::string fragment;
    } cases[] = {
        {"a token of no one", "#access_token=t&code=c1"},
        {"no token", "#code=c1"},
        {"no words at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to", rig.redirectUri + c.fragment)
                               .toStdString();
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit))
            << "at " << page.webPage().url().toString().toStdString() << ", shown '"
            << failureShown(page).toStdString() << "'";
        EXPECT_FALSE(coverShown(page));
        EXPECT_TRUE(rig.repository.logins.empty());
        EXPECT_TRUE(rig.repository.activations.empty());
    }
}


// The user stops the sign-in page's first load (the cover's Stop, Escape): what stands is our
// "stopped" message, and it stays so, whatever the page or the sign-in holder say after; its ways
// (Retry, the way back) lead on without a message of another kind flashing in between.
TEST(WebviewFlowPage, AFirstLoadStoppedByTheUserShowsOnlyTheStoppedMessage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        std::function<void(WebviewFlowPage&)> stop;
        std::function<void(WebviewFlowPage&, FlowRig&)> after; // over the stopped message
    } cases[] = {
        {"Stop, then Retry", [](WebviewFlowPage& p) { tap(shownButton(p, "Stop")); },
         [](WebviewFlowPage& p, FlowRig&) { tap(shownButton(p, "Retry")); }},
        {"Escape, then Escape again", [](WebviewFlowPage& p) { p.handleEscape(); },
         [](WebviewFlowPage& p, FlowRig&) { p.handleEscape(); }},
        {"Stop, then the page's clocks run out", [](WebviewFlowPage& p) { tap(shownButton(p, "Stop")); },
         [](WebviewFlowPage&, FlowRig& r) { r.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.sites.held = true;
        rig.args.authUrl = rig.sites.trustedUrl("/held");
        WebviewFlowPage page(rig.args);
        QStringList said; // every message of ours shown
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
                said << shown;
        });
        watch.start(2);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return coverShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        c.stop(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("stopped"); }, kWaitLimit));
        QTest::qWait(500);
        now += std::chrono::seconds(5);
        rig.sites.held = false;
        c.after(page, rig);
        QTest::qWait(1500);
        for (const QString& shown : said)
            EXPECT_TRUE(shown.startsWith("stopped")) << said.join(", ").toStdString();
    }
}


// Signed in by the first load's redirect (no page came), the web dashboard's first load ends in a
// navigation the page refuses: our message stands in its place, with Log out; its one-time
// address, spent at the bank, is never asked for again, by Retry nor by Enter.
TEST(WebviewFlowPage, ADashboardsFirstLoadStoppedWithNoPageNeverAsksItsOneTimeAddressAgain)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    const std::string token = testTokenFor("demobank", "10004");
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     rig.redirectUri + "#access_token=" + token + "&code=c1")
                           .toStdString();
    const std::string evil = rig.redirectUri + "#access_token=t&code=evil";
    rig.args.dashboardUrl =
        withParameter(rig.sites.trustedUrl("/bounce"), "to",
                      withParameter(rig.sites.foreignUrl("/bounce"), "to", evil).toStdString())
            .toStdString()
        + "&type=oneshot&loginotp={otp}&userId={userId}";
    WebviewFlowPage page(rig.args);
    QStringList started;
    recordStarts(page, started);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.logins.size() + rig.repository.activations.size() >= 1; },
                                kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty() && !page.pageLoad().waiting(); }, kWaitLimit))
        << "at " << page.webPage().url().toString().toStdString() << " started " << started.join(",").toStdString();
    EXPECT_NE(shownButton(page, "Log out"), nullptr) << failureShown(page).toStdString();
    const qsizetype bounces = started.count("/bounce");
    now += std::chrono::seconds(5);
    if (QAbstractButton* retry = shownButton(page, "Retry"))
        tap(retry);
    QTest::qWait(1000);
    now += std::chrono::seconds(5);
    if (QWidget* focused = QApplication::focusWidget())
        QTest::keyClick(focused, Qt::Key_Return);
    QTest::qWait(1500);
    EXPECT_EQ(started.count("/bounce"), bounces) << started.join(",").toStdString();
}


// Our message over a first load that ended with no page (a navigation refused on its way): the
// ways back and Retry, pressed once or twice, leave the window with our message or a page, never
// empty without a word, and Retry asks for the sign-in page once per press.
TEST(WebviewFlowPage, TheWaysOverTheMessageOfAFirstLoadWithNoPageNeverLeaveItEmpty)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        std::function<void(WebviewFlowPage&)> press;
    } cases[] = {
        {"Escape", [](WebviewFlowPage& p) { p.handleEscape(); }},
        {"Alt+Left", [](WebviewFlowPage& p) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &p, Qt::Key_Left, Qt::AltModifier); }},
        {"Retry twice", [](WebviewFlowPage& p) {
             QAbstractButton* retry = shownButton(p, "Retry");
             ASSERT_NE(retry, nullptr);
             tap(retry);
             tap(retry);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        const std::string evil = rig.redirectUri + "#access_token=t&code=evil";
        rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                         withParameter(rig.sites.foreignUrl("/bounce"), "to", evil).toStdString())
                               .toStdString();
        WebviewFlowPage page(rig.args);
        QStringList started;
        recordStarts(page, started);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("badAddress"); }, kWaitLimit));
        const qsizetype starts = started.count("/bounce");
        now += std::chrono::seconds(5);
        c.press(page);
        QTest::qWait(300);
        for (int round = 0; round < 3 && page.pageLoad().waiting(); ++round) {
            QTest::qWait(500);
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.pageLoad().waiting() && !failureShown(page).isEmpty(); }, kWaitLimit))
            << "at " << page.webPage().url().toString().toStdString();
        EXPECT_FALSE(coverShown(page));
        EXPECT_LE(started.count("/bounce"), starts + 1) << started.join(",").toStdString();
    }
}


// The first load's redirect signs the user in, the sign-in's answer slow to come (past the page's
// own clocks): while it is awaited, and once it went through, no message of ours flashes before
// the web dashboard.
TEST(WebviewFlowPage, ASlowSignInByTheFirstLoadsRedirectShowsNoMessageBeforeTheDashboard)
{
    FlowRig rig;
    rig.repository.activationClock = &rig.clock;
    rig.repository.activationTime = 3 * (WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
    const std::string token = testTokenFor("demobank", "10004");
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     rig.redirectUri + "#access_token=" + token + "&code=c1")
                           .toStdString();
    WebviewFlowPage page(rig.args);
    QStringList said; // every message of ours shown
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
            said << shown;
    });
    watch.start(2);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading() && page.webPage().url().isEmpty() == false; }, kWaitLimit));
    QTest::qWait(500);
    for (int round = 0; round < 3; ++round) {
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(300);
    }
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(300);
    EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString();
}

// The sign-in by the first load's redirect was refused, our message stands; Retry asks for the
// sign-in page again, whose redirect now signs the user in, the answer slow to come: once that
// sign-in is reported our message gives way to it, and no message of ours comes while its answer
// is awaited, nor before the web dashboard.
TEST(WebviewFlowPage, ARetriedSignInByTheFirstLoadsRedirectShowsNoMessageWhileItsAnswerIsAwaited)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.repository.activateAnswer = authentication::ActivationFailure{};
    const std::string token = testTokenFor("demobank", "10004");
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     rig.redirectUri + "#access_token=" + token + "&code=c1")
                           .toStdString();
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit));
    rig.repository.activateAnswer = true;
    rig.repository.activationClock = &rig.clock;
    rig.repository.activationTime = std::chrono::seconds(1);
    // every message of ours shown once the sign-in was reported (till then Retry's load goes on
    // under its cover over the message, as every Retry does)
    QStringList said;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (rig.repository.activations.size() < 2)
            return;
        if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
            said << shown;
    });
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    watch.start(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.activations.size() == 2; }, kWaitLimit));
    QTest::qWait(800);
    EXPECT_TRUE(said.isEmpty()) << "while the sign-in is awaited: " << said.join(", ").toStdString();
    said.clear();
    rig.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(300);
    EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString() << " now shown: '" << failureShown(page).toStdString() << "' at " << page.webPage().url().toString().toStdString();
}

} // namespace
} // namespace webview_flow
