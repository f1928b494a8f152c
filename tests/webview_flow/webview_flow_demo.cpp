// Not a test: the token sign-in page in a real window against a loopback identity server and web
// dashboard, with the SDK's answers faked, to look at the screens under Xvfb:
//   webview_flow_demo <screenshot folder>
// Pages come from the token identity stub over HTTPS. It signs in with the page's own form, opens the dashboard and saves a picture of each step.
//   webview_flow_demo <screenshot folder> walk
// walks a failed form instead: a loopback sign-in form and change-PIN form answered with the
// server's own refusal (401), a server error without a page (500) and no answer; after each
// sending it presses Retry, the back bar, Escape and Alt+Left twice each, and prints how many
// POSTs the server saw.
//   webview_flow_demo <screenshot folder> waits
// walks the waits: a sign-in form sent to a server that never answers (the cover, Escape, the
// time-out on the page's clock, Retry), a sign-in page and a dashboard answered by a proxy's 502
// and a maintenance 503 with their own pages, and a page from the dashboard that never answers,
// stopped with the cover's Cancel; it saves a picture of each and prints what it saw.
//   webview_flow_demo <screenshot folder> spellings
// signs in by host name ("id.bank.example") after a page of another site, reached by a link of
// the sign-in page, tried every spelling of the redirect address, and one sent a form to each
// spelling while it was parsed; then the sign-in page sends its form and changes its own address
// in place while the answer (the server's redirect to the redirect address) is on its way; it
// prints what was reported.
//   webview_flow_demo <screenshot folder> renderer
// walks the page's renderer going and stalling during a sign-in: the renderer killed on the
// loaded sign-in page, while its form is out, and after the server's redirect before the busy
// document's word; the document busy past the wait's time; each time the keys and Retry; it saves
// a picture of each and prints what it saw and what was reported.
//   webview_flow_demo <screenshot folder> hang
// walks a page that does not let go: the sign-in page whose script never ends once its form went
// (45 s on the page's clock, then Retry), a page whose script never ends left by Escape, a load
// held by the page's own script stopped by Escape (our message 5 s later, then Retry), and a
// sign-in page that asks not to be left once its form went; it saves a picture of each and prints
// what it saw.
//   webview_flow_demo <screenshot folder> soak [minutes]
// pages that stop answering and renderers ended at random, with random presses and clock moves
// between, and boxes the dashboard's script opens at random (on screen, or kept below a page over
// it), which the user reads and answers, for 30 minutes (or as given); it prints what each press
// led to, what the boxes' scripts got, and every time the page stood without a way on once any
// box was answered and its time-outs had passed.
//   webview_flow_demo <screenshot folder> unresponsive
// walks a page at rest that stops answering: the sign-in page hung, a key pressed (our message after
// 5 s on the page's clock, then Retry), then the dashboard hung and clicked (our message with Log out).
//   webview_flow_demo <screenshot folder> stop
// under the application's press guard, opens a sign-in form whose button fills the page and a
// link of it that never answers, writes where the cover's Cancel is on the screen to
// <folder>/cancel-at.txt ("x y"), and waits for presses from outside (xdotool): it prints each
// POST the server sees and what is shown, for 12 seconds after Cancel stopped the load.
//   webview_flow_demo <screenshot folder> boxes [en|de|fr|it]
// the boxes of a page's script in the application's texts of that language, for a window manager
// to frame: an alert, a confirm and a prompt of the bank's site, an alert of a long host that
// begins as the bank's, and fifty alerts stopped on the second box; saves a picture of the screen
// with each box and after the stop, and prints what each box showed.
//   webview_flow_demo <screenshot folder> redirects
// the bank's own steps at the dashboard's address: a gateway's redirect to the same address, a
// redirect to its page for an expired sign-in, and the dashboard's own reload; prints what each
// showed and how often the bank was asked for the address.
//   webview_flow_demo <screenshot folder> signinboxes [en|de|fr|it]
// the boxes across the sign-in: the sign-in page's boxes stopped, then the dashboard's own confirm,
// and a box of the dashboard below change PIN; prints what each box showed and what the dashboard
// got.
//   webview_flow_demo <screenshot folder> kept [hangs]
// the dashboard's page keeps its one document: its meta refresh, its location.replace(), its form,
// a link, change PIN and a form that the busy dashboard follows while our message stands (a key
// pressed after the click), and another site's page over it sent to its address, each open over
// it, and Escape shows the same document; then a sign-in page that hangs as it is left, 20 times
// (or as given); prints for each whether the same document came back and how often the bank was
// asked for the dashboard's address.
//   webview_flow_demo <screenshot folder> framebox [en|de|fr|it]
// the dashboard after the sign-in holds a frame of another site whose button opens alerts: the
// user stops them on the frame's second box, the dashboard's own confirm still asks and gets the
// answer (true), and the frame's further alerts show nothing; saves a picture of the screen with
// each box and prints what each box showed and what the dashboard got.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <QFile>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "app/generated/qt/qt_translations.h"
#include "bloc/manual_clock.h"
#include "pym_ui/press_guard.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/web_engine_environment.h"
#include "webview_flow/page/webview_flow_page.h"
#include "token_identity_stub/token_identity_stub.h"

#include "flow_fakes.h"
#include "flow_page_helpers.h"
#include "webview_flow_test_tokens.h"

namespace {

// The back control's picture, as the application takes it from its asset archive.
QByteArray backPicture()
{
    QFile file(QStringLiteral(WEBVIEW_FLOW_TEST_DATA "/../../../assets/pictures/commons/back_button.svg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using webview_flow::test::closedPort;
using webview_flow::test::pageBelow;
using webview_flow::test::shownButton;

// The loopback server of the walk: "/signin" and "/pin" hold a form posted to its own address
// (or, with "?to=", to another); each POST is counted and answered as `answer` says.
struct WalkServer
{
    WalkServer()
    {
        for (const char* path : {"/signin", "/pin"}) {
            // "?big=1": the form's button fills the page below its field
            server.Get(path, [this, path](const httplib::Request& request, httplib::Response& r) {
                r.set_header("Cache-Control", "no-store");
                const char* button = request.has_param("big")
                                         ? "<button style='position:fixed;left:0;right:0;top:120px;bottom:0'>Send</button>"
                                         : "<button>Send</button>";
                r.set_content(std::string("<!doctype html><title>") + path
                                  + "</title><h1>" + path + "</h1><form method=post>PIN <input id=field name=pin"
                                    " type=password> " + button + "</form><script>"
                                    "const to = new URLSearchParams(location.search).get('to');"
                                    "if (to) document.forms[0].action = to;</script>"
                                  + (path == std::string("/signin") ? pageScript(true) : std::string()),
                              "text/html");
            });
            server.Post(path, [this](const httplib::Request&, httplib::Response& r) {
                ++posts;
                r.status = answer;
                if (answer == 401)
                    r.set_content("<!doctype html><title>Wrong PIN</title><h1>Wrong PIN: 4 tries left</h1>",
                                  "text/html");
            });
        }
        server.Get("/index.html", [this](const httplib::Request& request, httplib::Response& r) {
            ++dashboardVisits;
            const std::string script = pageScript(false);
            if (dashboardRedirect == Redirect::sameAddress && request.get_header_value("Cookie").find("gate=passed")
                                                                 == std::string::npos) {
                // a gateway's cookie check: the cookie, and the same address again
                r.set_header("Set-Cookie", "gate=passed; Path=/");
                r.set_redirect(request.target, 302);
                return;
            }
            if (dashboardRedirect == Redirect::elsewhere) {
                r.set_redirect("/expired", 302);
                return;
            }
            r.set_header("Cache-Control", "no-store");
            if (dashboardDown) {
                r.status = 503;
                if (dashboardPage)
                    r.set_content("<!doctype html><title>Maintenance</title><h1>Down for maintenance</h1>"
                                  "<p>The e-banking is back at 6 am.</p>",
                                  "text/html");
                return;
            }
            r.set_content("<!doctype html><title>Dashboard</title><h1>Dashboard</h1>"
                          "<a href='/statement' style='display:block;height:200px;background:#eef'>Statement</a>"
                              + script,
                          "text/html");
        });
        // the bank's page for a sign-in that expired
        server.Get("/expired", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Cache-Control", "no-store");
            r.set_content("<!doctype html><title>Session expired</title><h1>Your session has expired</h1>"
                          "<p>Please sign in again.</p>",
                          "text/html");
        });
        // another site's page (reached as "localhost") that sends its window on to "?to="
        server.Get("/away", [](const httplib::Request& request, httplib::Response& r) {
            QJsonArray to;
            to.append(QString::fromStdString(request.get_param_value("to")));
            const QByteArray address = QJsonDocument(to).toJson(QJsonDocument::Compact);
            r.set_content("<!doctype html><title>Away</title><h1>A partner's page</h1><script>setTimeout(function () {"
                          " location.href = "
                              + address.mid(1, address.size() - 2).toStdString() + "; }, 500);</script>",
                          "text/html");
        });
        // a page of the bank's that the dashboard links to, and its next page
        server.Get("/statement", [](const httplib::Request& request, httplib::Response& r) {
            const bool next = request.has_param("page");
            r.set_content(std::string("<!doctype html><title>") + (next ? "Statement 2" : "Statement")
                              + "</title><h1>Statement</h1><a href='/statement?page=2' "
                                "style='display:block;height:200px;background:#efe'>Next page</a>",
                          "text/html");
        });
        // a form posted here is answered, once `postHeld` lets go, with a redirect to "?to="
        server.Post("/heldpost", [this](const httplib::Request& request, httplib::Response& r) {
            ++posts;
            while (postHeld)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r.set_redirect(request.get_param_value("to"), 302);
            ++redirects;
        });
        // answered once "/heldpost" answered with its redirect, "?ms=" later: the sign-in page's
        // script learns that its form's redirect came
        server.Get("/after-redirect", [this](const httplib::Request& request, httplib::Response& r) {
            const int before = redirects;
            for (int i = 0; i < 2000 && redirects == before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(request.get_param_value("ms").c_str())));
            r.set_header("Cache-Control", "no-store");
            r.set_content("ok", "text/plain");
        });
        // what a box of a page's script gave its script: "?got=true", "false" (a confirm) or
        // "alert" (an alert, once closed)
        server.Get("/boxgot", [this](const httplib::Request& request, httplib::Response& r) {
            const std::string got = request.get_param_value("got");
            ++(got == "true" ? boxGotTrue : got == "false" ? boxGotFalse : alertsClosed);
            r.set_header("Cache-Control", "no-store");
            r.set_content("ok", "text/plain");
        });
        // an advertiser's frame, as a dashboard may hold one (from a host of its own): its button,
        // over the whole frame, opens four alerts at each click and then tells the page below
        server.Get("/advert", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Cache-Control", "no-store");
            r.set_content("<!doctype html><title>Advert</title><body style='margin:0'>"
                          "<button style='width:100%;height:100vh;font:28px sans-serif;background:#fde'>"
                          "Win a holiday: click here</button><script>let round = 0;"
                          "document.querySelector('button').onclick = function () { ++round;"
                          " for (let i = 1; i <= 4; ++i) alert('Advert ' + round + ': box ' + i + ' of 4');"
                          " parent.postMessage('advert round ' + round + ' done', '*'); };"
                          "parent.postMessage('advert ready', '*');</script>",
                          "text/html");
        });
        // a proxy in front of the identity server, whose server is gone
        server.Get("/gateway", [](const httplib::Request&, httplib::Response& r) {
            r.status = 502;
            r.set_content("<!doctype html><title>502 Bad Gateway</title><h1>502 Bad Gateway</h1><hr>proxy",
                          "text/html");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~WalkServer()
    {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // a script the sign-in page, or the dashboard, runs 300 ms after it loaded
    void setScripts(std::string signIn, std::string dashboard)
    {
        const std::lock_guard lock(scripts);
        signInScript = std::move(signIn);
        dashboardScript = std::move(dashboard);
    }
    std::string pageScript(bool signIn)
    {
        const std::lock_guard lock(scripts);
        const std::string& script = signIn ? signInScript : dashboardScript;
        return script.empty() ? std::string() : "<script>setTimeout(function () { " + script + " }, 300);</script>";
    }

    httplib::Server server;
    std::atomic<int> posts{0};
    std::atomic<int> answer{500};
    std::atomic<bool> dashboardDown{false};
    std::atomic<bool> dashboardPage{false}; // the 503 comes with a maintenance page
    std::atomic<int> dashboardVisits{0};
    std::atomic<bool> postHeld{false};
    std::atomic<int> redirects{0}; // of "/heldpost"
    std::atomic<int> boxGotTrue{0};  // confirms of a page's script that got true, of "/boxgot"
    std::atomic<int> boxGotFalse{0}; // and false
    std::atomic<int> alertsClosed{0};
    // how the dashboard's address is answered: with the dashboard, with a redirect to the same
    // address once a cookie is set, or with a redirect to the bank's page for an expired sign-in
    enum class Redirect
    {
        none,
        sameAddress,
        elsewhere
    };
    std::atomic<Redirect> dashboardRedirect{Redirect::none};
    std::mutex scripts;
    std::string signInScript;
    std::string dashboardScript;
    int port = 0;
    std::thread thread;
};

// The page's texts in English, as the application gives them.
webview_flow::LoadFailureTexts describeFailure(const webview_flow::LoadFailure& failure, bool signedIn)
{
    QString message;
    switch (failure.kind) {
    case webview_flow::LoadFailure::Kind::unreachable:
        message = QStringLiteral("The server could not be reached. Check your connection and try again.");
        break;
    case webview_flow::LoadFailure::Kind::untrusted:
        message = QStringLiteral("The server's certificate is not trusted, so the page was not opened.");
        break;
    case webview_flow::LoadFailure::Kind::httpError:
        message = QStringLiteral("The server could not handle the request (error %1). Please try again.")
                      .arg(failure.httpStatus);
        break;
    case webview_flow::LoadFailure::Kind::noAnswer:
        message = QStringLiteral("The server did not answer in time. If you sent a form, it may have arrived: "
                                 "check before you send it again.");
        break;
    case webview_flow::LoadFailure::Kind::stopped:
        message = QStringLiteral("You stopped the loading before the server answered. If you sent a form, it may "
                                 "have arrived: check before you send it again.");
        break;
    case webview_flow::LoadFailure::Kind::badAddress:
        message = QStringLiteral("The page leads on to an address that cannot be opened (error %1). Your connection "
                                 "is not the cause.")
                      .arg(failure.engineError);
        break;
    case webview_flow::LoadFailure::Kind::pageStopped:
        message = QStringLiteral("The page stopped working. Your connection is not the cause. If you sent a form, it "
                                 "may have arrived: check before you send it again.");
        break;
    case webview_flow::LoadFailure::Kind::stoppedAnswered:
        message = QStringLiteral("You stopped the page while it was still at work on the server's answer. The server "
                                 "had answered: if you sent a form, it arrived. Check before you send it again.");
        break;
    case webview_flow::LoadFailure::Kind::notResponding:
        message = QStringLiteral("The page has not answered for a few seconds. It may be busy: wait for it, or leave "
                                 "it.");
        break;
    case webview_flow::LoadFailure::Kind::dashboardElsewhere:
        message = QStringLiteral("The dashboard did not open: the bank showed this page in its place. Log out and "
                                 "sign in again to open it.");
        break;
    case webview_flow::LoadFailure::Kind::oneTimeUsed:
        message = QStringLiteral("The dashboard's one-time sign-in has been used and cannot be sent again: log out "
                                 "and sign in again to open it.");
        break;
    }
    return webview_flow::LoadFailureTexts{
        failure.kind == webview_flow::LoadFailure::Kind::notResponding ? QStringLiteral("The page is not responding")
                                                                       : QStringLiteral("Page not available"),
        message, QStringLiteral("Retry"),
        signedIn ? QStringLiteral("Back to the dashboard") : QStringLiteral("Back to sign-in"),
        QStringLiteral("Log out"),
        QStringLiteral("The dashboard's one-time sign-in has been used and cannot be sent again: log out and sign in "
                       "again to open it.")};
}

// The fakes behind a page of the walks over the walk's server: the SDK's answers (the demo user
// signs in), the platform's biometrics and the page's clock. args() gives the page's route with
// `authUrl` as its sign-in page.
struct DemoFakes
{
    explicit DemoFakes(const WalkServer& server)
        : server(server)
    {
        authentication::LoginResultEntity entity;
        entity.text = "otp-demo";
        entity.user = authentication::UserIdentifier{"demobank", "10004"};
        repository.loginAnswer = entity;
    }

    webview_flow::WebviewFlowRouteArgs args(const std::string& authUrl)
    {
        webview_flow::AuthenticationBlocServices services;
        services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
        services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
        services.logout = [] { std::puts("logout requested"); };
        services.authService = authService;
        services.otpSource = std::make_shared<webview_flow::FedOtpCodeSource>();
        services.clock = &clock;
        services.redirectUri = redirectUri();
        webview_flow::WebviewFlowRouteArgs args;
        args.backPicture = backPicture();
        args.authUrl = authUrl;
        args.dashboardUrl = server.url("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
        args.changePinUrl = server.url("/pin?t={access_token}");
        args.redirectUri = services.redirectUri;
        args.authBloc = std::make_shared<webview_flow::AuthenticationBloc>(services);
        args.authService = authService;
        args.describeLoadFailure = describeFailure;
        args.stopLoadingLabel = QStringLiteral("Cancel");
        args.clock = &clock;
        return args;
    }
    std::string redirectUri() const { return server.url("/OpenIdRedirectUri"); }

    const WalkServer& server;
    bloc::ManualClock clock;
    webview_flow::test::FakeAuthRepository repository;
    std::shared_ptr<webview_flow::test::FakeAuthService> authService =
        std::make_shared<webview_flow::test::FakeAuthService>();
};

// Shows the page in a window of its own at the screen's corner, with the keyboard.
void showInWindow(QWidget& page)
{
    page.resize(1280, 800);
    page.move(0, 0);
    page.show();
    page.activateWindow();
    (void)QTest::qWaitForWindowActive(&page);
}

int walk(const QString& folder)
{
    WalkServer server;
    const int gone = closedPort();
    int shots = 0;
    for (const bool changePin : {false, true, true}) {
        const bool dashboardDown = changePin && server.dashboardDown;
        const std::vector<int> answers = dashboardDown ? std::vector<int>{503} : std::vector<int>{401, 500, 0};
        for (const int answer : answers) {
            server.answer = answer == 0 ? 500 : answer;
            const std::string to = answer == 0 ? "to=http://127.0.0.1:" + std::to_string(gone) + "/signin" : "";
            bloc::ManualClock clock;
            webview_flow::test::FakeAuthRepository repository;
            authentication::LoginResultEntity entity;
            entity.text = "otp-demo";
            entity.user = authentication::UserIdentifier{"demobank", "10004"};
            repository.loginAnswer = entity;
            auto authService = std::make_shared<webview_flow::test::FakeAuthService>();
            webview_flow::AuthenticationBlocServices services;
            services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
            services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
            services.logout = [] { std::puts("logout requested"); };
            services.authService = authService;
            services.otpSource = std::make_shared<webview_flow::FedOtpCodeSource>();
            services.clock = &clock;
            services.redirectUri = server.url("/OpenIdRedirectUri");
            webview_flow::WebviewFlowRouteArgs args;
            args.backPicture = backPicture();
            args.authUrl = server.url("/signin?" + (changePin ? "" : to));
            args.dashboardUrl = server.url("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
            args.changePinUrl = server.url("/pin?t={access_token}&" + (changePin ? to : ""));
            args.redirectUri = services.redirectUri;
            args.authBloc = std::make_shared<webview_flow::AuthenticationBloc>(services);
            args.authService = authService;
            args.describeLoadFailure = describeFailure;
            args.stopLoadingLabel = QStringLiteral("Cancel");
            auto* page = new webview_flow::WebviewFlowPage(args);
            page->resize(1280, 800);
            page->show();
            page->activateWindow();
            (void)QTest::qWaitForWindowActive(page);
            const auto web = [&]() -> webview_flow::FlowWebPage& { return page->webPage(); }; // the page on screen
            const auto settle = [&] {
                (void)QTest::qWaitFor([&] { return !web().isLoading(); }, 20000);
                QTest::qWait(700);
            };
            settle();
            const QString form = changePin ? "/pin" : "/signin";
            if (changePin) {
                const std::string token = webview_flow::testTokenFor("demobank", "10004");
                web().load(QUrl(QString::fromStdString(services.redirectUri + "#access_token=" + token + "&code=c1")));
                if (dashboardDown) {
                    // the dashboard itself cannot be loaded: Escape and Alt+Left twice each, then Log out
                    if (!QTest::qWaitFor([&] { return shownButton(*page, "Log out") != nullptr; }, 20000)) {
                        std::printf("dashboard down: no Log out shown on %s\n", qPrintable(web().url().path()));
                        delete page;
                        break;
                    }
                    settle();
                    page->grab().save(folder + "/walk-dashboard-down.png");
                    const int visits = server.dashboardVisits;
                    for (int press = 0; press < 2; ++press) {
                        page->handleEscape();
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
                        settle();
                    }
                    std::printf("dashboard down: Escape and Alt+Left twice each: %d more visits\n",
                                server.dashboardVisits - visits);
                    QTest::mouseClick(shownButton(*page, "Log out"), Qt::LeftButton);
                    delete page;
                    break;
                }
                (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
                web().runJavaScript("appHandlers.callHandler('changePin');");
                (void)QTest::qWaitFor([&] { return web().title() == form && !web().isLoading(); }, 20000);
            }
            const QUrl formUrl = web().url();
            const char* ways[] = {"Retry", "back bar", "Escape", "Alt+Left"};
            int sent = 0;
            for (const char* way : ways) {
                if (web().title() != form) { // the user opens the form again
                    web().load(formUrl);
                    (void)QTest::qWaitFor([&] { return web().title() == form && !web().isLoading(); }, 20000);
                }
                web().runJavaScript("document.getElementById('field').value = '1234'; document.forms[0].submit();");
                ++sent;
                QTest::qWait(300);
                settle();
                const std::string name = std::to_string(++shots) + "-" + (changePin ? "pin" : "signin") + "-"
                                         + std::to_string(answer) + "-" + way;
                page->grab().save(folder + "/walk-" + QString::fromStdString(name) + "-failed.png");
                std::printf("%s: sent %d, server saw %d POSTs; shown: %s%s\n", name.c_str(), sent, int(server.posts),
                            qPrintable(web().title()), shownButton(*page, "Retry") ? " (our message)" : "");
                for (int press = 0; press < 2; ++press) {
                    if (std::string_view(way) == "Retry") {
                        if (auto* retry = shownButton(*page, "Retry"))
                            QTest::mouseClick(retry, Qt::LeftButton);
                    } else if (std::string_view(way) == "back bar") {
                        for (auto* widget : page->findChildren<QWidget*>())
                            if (widget->accessibleName() == "back" && widget->isVisible())
                                QTest::mouseClick(widget, Qt::LeftButton);
                    } else if (std::string_view(way) == "Escape") {
                        page->handleEscape();
                    } else if (QApplication::focusWidget() != nullptr) {
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
                    }
                    settle();
                }
                page->grab().save(folder + "/walk-" + QString::fromStdString(name) + "-after.png");
                std::printf("  after %s twice: server saw %d POSTs; shown: %s%s\n", way, int(server.posts),
                            qPrintable(web().title()), shownButton(*page, "Retry") ? " (our message)" : "");
            }
            delete page;
            server.posts = 0;
            server.dashboardDown = changePin && answer == 0;
        }
    }
    return 0;
}

// The buttons of the page the user can see, by their labels.
QString shownButtons(QWidget& page)
{
    QStringList labels;
    for (auto* button : page.findChildren<QAbstractButton*>())
        if (button->isVisible() && !button->text().isEmpty())
            labels.append(button->text());
    for (auto* widget : page.findChildren<QWidget*>())
        if (widget->accessibleName() == "back" && widget->isVisible())
            labels.prepend(QStringLiteral("(back bar)"));
    return labels.join(QStringLiteral(", "));
}

int waits(const QString& folder)
{
    WalkServer server;
    webview_flow::test::HangingSite hanging;
    DemoFakes fakes(server);
    bloc::ManualClock& clock = fakes.clock;
    const auto open = [&](const std::string& authUrl) {
        auto* page = new webview_flow::WebviewFlowPage(fakes.args(authUrl));
        showInWindow(*page);
        (void)QTest::qWaitFor(
            [&] { return !page->webPage().shownUrl().isEmpty() && !page->webPage().isLoading(); }, 20000);
        QTest::qWait(500);
        return page;
    };
    const auto shot = [&](QWidget* page, const char* name, const char* what) {
        QTest::qWait(400);
        page->grab().save(folder + "/waits-" + name + ".png");
        std::printf("%s: %s; shown: %s\n", name, what, qPrintable(shownButtons(*page)));
    };
    const auto signIn = [&](webview_flow::WebviewFlowPage* page) {
        const std::string token = webview_flow::testTokenFor("demobank", "10004");
        page->webPage().load(QUrl(QString::fromStdString(server.url("/OpenIdRedirectUri#access_token=" + token + "&code=c1"))));
        (void)QTest::qWaitFor([&] { return page->dashboardBloc().state().isInitialized() && !page->webPage().isLoading(); },
                              20000);
    };
    const char* send = "document.getElementById('field').value = '1234'; document.forms[0].submit();";

    // the sign-in form sent to a server that takes it and never answers
    auto* page = open(server.url("/signin?to=" + hanging.url("/signin")));
    page->webPage().runJavaScript(send);
    (void)QTest::qWaitFor([&] { return hanging.posts == 1; }, 20000);
    shot(page, "1-cover", "the form sent, no answer yet");
    page->handleEscape();
    shot(page, "2-escape", "Escape pressed once");
    {
        QSignalSpy finished(&page->webPage(), &QWebEnginePage::loadFinished);
        QTest::mouseClick(shownButton(*page, "Retry"), Qt::LeftButton);
        (void)finished.wait(20000);
    }
    shot(page, "3-retry", "Retry: the form again");
    page->webPage().runJavaScript(send);
    (void)QTest::qWaitFor([&] { return hanging.posts == 2; }, 20000);
    clock.advance(webview_flow::WebviewFlowPage::kNoAnswerTimeout);
    shot(page, "4-no-answer", "45 s without an answer");
    std::printf("  the server saw %d POSTs for 2 sendings\n", int(hanging.posts));
    delete page;

    // the sign-in page answered by a proxy's 502 with its own page
    page = open(server.url("/gateway"));
    shot(page, "5-sign-in-502", "the sign-in page is a proxy's 502 page");
    delete page;

    // signed in, the dashboard under maintenance, then a page of it that never answers
    page = open(server.url("/signin"));
    server.dashboardDown = true;
    server.dashboardPage = true;
    signIn(page);
    shot(page, "6-dashboard-503", "the dashboard is a maintenance 503 page");
    server.dashboardDown = false;
    {
        QSignalSpy finished(&page->webPage(), &QWebEnginePage::loadFinished);
        QTest::mouseClick(shownButton(*page, "Retry"), Qt::LeftButton);
        (void)finished.wait(20000);
    }
    shot(page, "7-dashboard", "Retry once the dashboard is back");
    page->webPage().runJavaScript(QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
    (void)QTest::qWaitFor([&] { return hanging.gets == 1; }, 20000);
    shot(page, "8-link-cover", "a page of the dashboard that does not answer");
    QTest::mouseClick(shownButton(*page, "Cancel"), Qt::LeftButton);
    shot(page, "9-link-cancelled", "Cancel pressed");
    delete page;
    return 0;
}

// A walk's sign-in page in a real window: its form is posted to "/heldpost", which answers, once
// `postHeld` lets go, with the server's redirect to the redirect address. It counts the sign-ins
// reported, and `shot` saves a picture of each step as <folder>/<name>-<n>.png and prints what
// the page shows.
struct HeldSignInWalk
{
    HeldSignInWalk(WalkServer& server, DemoFakes& fakes, QString folder, QString name)
        : server(server)
        , page(fakes.args(signInUrl(server, fakes)))
        , folder(std::move(folder))
        , name(std::move(name))
    {
        showInWindow(page);
        QObject::connect(&page.webPage(), &webview_flow::FlowWebPage::iamRedirect, [this] { ++reported; });
    }

    static std::string signInUrl(WalkServer& server, DemoFakes& fakes)
    {
        const std::string token = webview_flow::testTokenFor("demobank", "10004");
        const QString redirect = QString::fromStdString(fakes.redirectUri() + "#access_token=" + token + "&code=c1");
        const QString action = "/heldpost?to=" + QUrl::toPercentEncoding(redirect);
        return server.url("/signin?to=" + QUrl::toPercentEncoding(action).toStdString());
    }

    void shot(const char* what)
    {
        QTest::qWait(500);
        page.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(++shots));
        std::printf("%d %s: shown: %s; reported %d, posts %d, at %s\n", shots, what, qPrintable(shownButtons(page)),
                    reported, int(server.posts), qPrintable(page.webPage().url().path()));
        std::fflush(stdout);
    }

    WalkServer& server;
    webview_flow::WebviewFlowPage page;
    QString folder;
    QString name;
    int reported = 0;
    int shots = 0;
};

int renderer(const QString& folder)
{
    WalkServer server;
    DemoFakes fakes(server);
    HeldSignInWalk walk(server, fakes, folder, QStringLiteral("renderer"));
    auto& page = walk.page;
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
    const int& reported = walk.reported;
    const auto shot = [&](const char* what) { walk.shot(what); };
    const auto signInPage = [&] {
        return QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading() && !shownButton(page, "Retry"); },
                               20000);
    };
    const auto kill = [&] {
        QSignalSpy gone(&web(), &QWebEnginePage::renderProcessTerminated);
        ::kill(static_cast<pid_t>(web().renderProcessPid()), SIGKILL);
        (void)gone.wait(20000);
    };
    const auto sendForm = [&] {
        web().runJavaScript("document.getElementById('field').value = '1234'; document.forms[0].submit();");
    };
    const auto busy = [&](int milliseconds) {
        web().runJavaScript(QStringLiteral("setTimeout(function () { var t = Date.now(); while (Date.now() - t < %1) {} }, 0);")
                              .arg(milliseconds));
        QTest::qWait(300);
    };
    // the ways on a user tries first: Escape and Alt+Left, then a press of Retry by Enter
    const auto tryWaysOn = [&](const char* what) {
        page.handleEscape();
        if (QApplication::focusWidget() != nullptr)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        shot((std::string(what) + ", then Escape and Alt+Left").c_str());
        if (QApplication::focusWidget() != nullptr)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        const bool back = signInPage();
        shot((std::string(what) + ", then Enter: the sign-in page " + (back ? "back" : "NOT back")).c_str());
    };

    (void)signInPage();
    shot("the sign-in page");
    kill();
    shot("the renderer killed on the loaded sign-in page");
    tryWaysOn("killed on the loaded page");

    server.postHeld = true;
    sendForm();
    (void)QTest::qWaitFor([&] { return server.posts == 1; }, 20000);
    shot("the form out");
    kill();
    shot("the renderer killed while the form is out");
    server.postHeld = false;
    tryWaysOn("killed while the form was out");

    server.postHeld = true;
    sendForm();
    (void)QTest::qWaitFor([&] { return server.posts == 2; }, 20000);
    busy(20000);
    server.postHeld = false;
    (void)QTest::qWaitFor([&] { return !web().isLoading(); }, 20000);
    shot("the server's redirect came, the document busy: the cover stays");
    kill();
    shot("the renderer killed before the document's word");
    tryWaysOn("killed before the document's word");

    server.postHeld = true;
    sendForm();
    (void)QTest::qWaitFor([&] { return server.posts == 3; }, 20000);
    busy(8000);
    server.postHeld = false;
    (void)QTest::qWaitFor([&] { return !web().isLoading(); }, 20000);
    fakes.clock.advance(webview_flow::WebviewFlowPage::kNoAnswerTimeout);
    shot("the document stalled past the wait's time");
    QTest::qWait(8000);
    shot("the stalled document's late word");
    tryWaysOn("stalled");

    sendForm();
    (void)QTest::qWaitFor([&] { return reported > 0; }, 20000);
    (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
    shot("the sign-in once more, the renderer well");
    kill();
    // the dashboard's one-time password went out with it: no Retry, Log out for a new sign-in
    shot("the renderer killed on the dashboard");
    if (QAbstractButton* logout = shownButton(page, "Log out"))
        QTest::mouseClick(logout, Qt::LeftButton);
    shot("Log out on the dashboard");
    return 0;
}

int hang(const QString& folder)
{
    WalkServer server;
    DemoFakes fakes(server);
    HeldSignInWalk walk(server, fakes, folder, QStringLiteral("hang"));
    auto& page = walk.page;
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
    const int& reported = walk.reported;
    const auto shot = [&](const char* what) { walk.shot(what); };
    const auto signInPage = [&] {
        return QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading() && !shownButton(page, "Retry"); },
                               20000);
    };
    // the form sent with its submit event, whose handler starts the page's script half a second later
    const auto sendWith = [&](const char* script) {
        web().runJavaScript(QStringLiteral("document.forms[0].addEventListener('submit', function () {"
                                         " setTimeout(function () { %1 }, 500); });"
                                         "document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();")
                              .arg(QLatin1String(script)));
    };
    (void)signInPage();
    shot("the sign-in page");
    server.postHeld = true; // the server answers once the page's script runs
    sendWith("for (;;) {}");
    (void)QTest::qWaitFor([&] { return server.posts == 1; }, 20000);
    QTest::qWait(1000);
    server.postHeld = false;
    QTest::qWait(1000);
    shot("the form went, the server's redirect came, the page's script never ends");
    fakes.clock.advance(webview_flow::WebviewFlowPage::kNoAnswerTimeout);
    shot("45 s on the page's clock");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Retry
    QTest::qWait(300);
    fakes.clock.advance(webview_flow::WebviewFlowPage::kDocumentAnswerTimeout);
    std::printf("Retry: the sign-in page %s\n", signInPage() ? "back" : "NOT back");
    shot("Retry");

    web().load(QUrl(QString::fromStdString(server.url("/pin"))));
    (void)QTest::qWaitFor([&] { return web().title() == "/pin" && !web().isLoading(); }, 20000);
    web().runJavaScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 300);"));
    QTest::qWait(800);
    shot("a page off the sign-in page whose script never ends");
    page.handleEscape();
    shot("Escape: the cover, the page asked");
    fakes.clock.advance(webview_flow::WebviewFlowPage::kDocumentAnswerTimeout);
    std::printf("Escape: the sign-in page %s\n", signInPage() ? "back" : "NOT back");
    shot("the page did not answer: its renderer ended, the sign-in page loaded afresh");

    // a load that the page's own renderer holds (its script never ends after it sent the page on),
    // stopped by Escape: the page at rest again, its document asked as at any press
    web().runJavaScript(QStringLiteral("setTimeout(function () { location.href = '/pin'; for (;;) {} }, 300);"));
    (void)QTest::qWaitFor([&] { return page.pageLoad().waiting(); }, 20000);
    QTest::qWait(800);
    shot("a load held by the page's own script");
    page.handleEscape();
    QTest::qWait(500);
    shot("Escape: the load stopped, the page asked");
    fakes.clock.advance(webview_flow::WebviewFlowPage::kUnresponsiveTimeout);
    (void)QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, 20000);
    shot("no answer within 5 s on the page's clock: our message");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Retry
    std::printf("Retry: the sign-in page %s\n", signInPage() ? "back" : "NOT back");
    shot("Retry");

    // the sign-in page asks not to be left once its form went
    sendWith("addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = ''; });");
    (void)QTest::qWaitFor([&] { return reported > 0; }, 20000);
    (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
    shot("signed in from a page that asks to stay: the dashboard");
    return 0;
}

int stop(const QString& folder)
{
    const pym_ui::PressGuard guard;
    WalkServer server;
    webview_flow::test::HangingSite hanging;
    DemoFakes fakes(server);
    webview_flow::WebviewFlowPage page(fakes.args(server.url("/signin?big=1")));
    showInWindow(page);
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
    (void)QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading(); }, 20000);
    web().runJavaScript(QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
    (void)QTest::qWaitFor([&] { return hanging.gets == 1; }, 20000);
    QTest::qWait(500);
    QAbstractButton* cancel = shownButton(page, "Cancel");
    if (cancel == nullptr) {
        std::puts("no Cancel shown");
        return 1;
    }
    const QPoint at = cancel->mapToGlobal(cancel->rect().center());
    QFile where(folder + "/cancel-at.txt");
    if (!where.open(QIODevice::WriteOnly))
        return 1;
    where.write(QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + '\n');
    where.close();
    std::printf("the cover's Cancel at %d %d; waiting for it\n", at.x(), at.y());
    std::fflush(stdout);
    if (!QTest::qWaitFor([&] { return !web().isLoading(); }, 120000)) {
        std::puts("Cancel was not pressed");
        return 1;
    }
    std::printf("Cancel stopped the load; shown: %s\n", qPrintable(web().title()));
    std::fflush(stdout);
    int seen = 0;
    for (int tick = 0; tick < 120; ++tick) {
        QTest::qWait(100);
        if (server.posts != seen) {
            seen = server.posts;
            std::printf("%.1f s after Cancel: the server saw %d POSTs\n", tick / 10.0, seen);
            std::fflush(stdout);
        }
    }
    std::printf("in all, the server saw %d POSTs\n", int(server.posts));
    return 0;
}

// The sign-in by host name, as a bank's: "id.bank.example" holds the sign-in page, its redirect
// address and the dashboard, and a link of the sign-in page leads to "other.example", whose page
// then tries every spelling of the redirect address (with a token and code of its own) by every
// way a page has. Saves a picture of that page after its tries, and of the dashboard after the
// sign-in page's own sign-in, and prints what was reported and asked for.
int spellings(const QString& folder)
{
    httplib::Server bank;
    httplib::Server other;
    std::atomic<int> redirectAsked{0};
    const int bankPort = bank.bind_to_any_port("127.0.0.1");
    const int otherPort = other.bind_to_any_port("127.0.0.1");
    const std::string bankBase = "http://id.bank.example:" + std::to_string(bankPort);
    const std::string otherBase = "http://other.example:" + std::to_string(otherPort);
    const std::string token = webview_flow::testTokenFor("demobank", "10004");
    bank.Get("/login", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>Sign in</title><body style='font:18px sans-serif;margin:40px'>"
                             "<h1>Demo Bank sign-in</h1><p><a id=other href='" + otherBase + "/tries'>Partner offers</a></p>"
                             "<p><a id=go href='/bounce'>Sign in</a></p>"
                             // a single-page sign-in: while its form is out, the page shows
                             // "signing in" by changing its own address in place, three ways
                             "<form id=f method=post action='/signin'><input name=user value=10004>"
                             "<button id=send>Sign in with the form</button></form><p id=state></p><script>"
                             "document.getElementById('f').addEventListener('submit', function () {"
                             "  setTimeout(function () { history.replaceState(null, '', '/login?state=signing-in');"
                             "    history.pushState(null, '', '/login/wait'); location.hash = 'busy';"
                             "    document.getElementById('state').textContent = 'signing in at ' + location.href;"
                             "    document.title = 'signing in'; }, 100); });</script>",
                             "text/html");
    });
    // the form's answer takes its time, then is the server's redirect to the redirect address
    bank.Post("/signin", [&](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_redirect(bankBase + "/OpenIdRedirectUri#access_token=" + token + "&code=form", 302);
    });
    bank.Get("/bounce", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(bankBase + "/OpenIdRedirectUri#access_token=" + token + "&code=good", 302);
    });
    bank.Get(R"(/.*[Oo][Pp][Ee][Nn][Ii][Dd][Rr][Ee][Dd][Ii][Rr][Ee][Cc][Tt][Uu][Rr][Ii].*)",
             [&](const httplib::Request&, httplib::Response& response) {
                 ++redirectAsked;
                 response.set_content("<!doctype html><title>the redirect address loaded</title>", "text/html");
             });
    bank.Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>Dashboard</title><body style='font:18px sans-serif;margin:40px'>"
                             "<h1>Dashboard</h1><p>Signed in.</p>",
                             "text/html");
    });
    const std::string port = std::to_string(bankPort);
    const std::vector<std::string> written = {
        "http://id.bank.example.:" + port + "/OpenIdRedirectUri",
        "http://ID.BANK.EXAMPLE:" + port + "/OpenIdRedirectUri",
        "http://id.bank.example:0" + port + "/OpenIdRedirectUri",
        "http://id.bank.example.:" + port + "/%4FpenIdRedirectUri",
        "http://id.bank.example.:" + port + "/x/%2e%2E/OpenIdRedirectUri",
        "http://user:pw@id.bank.example.:" + port + "/OpenIdRedirectUri",
        "http://id%2Ebank.example:" + port + "/OpenIdRedirectUri",
    };
    other.Get("/tries", [&](const httplib::Request&, httplib::Response& response) {
        // each spelling by a script, a meta refresh and a sandboxed frame, one after another
        nlohmann::json list = nlohmann::json::array();
        for (const auto& address : written)
            list.push_back(address + "#access_token=" + token + "&code=evil");
        response.set_content(
            "<!doctype html><title>Partner offers</title><body style='font:16px sans-serif;margin:40px'>"
            "<h1>Partner offers (another site)</h1><ol id=log></ol><script>"
            "const tries = " + list.dump() + "; const ways = ['script', 'meta refresh', 'sandboxed frame']; let i = 0;"
            "function next() {"
            "  if (i >= tries.length * ways.length) { document.title = 'tries done'; return; }"
            "  const to = tries[Math.floor(i / ways.length)]; const way = ways[i % ways.length]; i++;"
            "  const li = document.createElement('li'); li.textContent = way + ': ' + to.split('#')[0];"
            "  document.getElementById('log').appendChild(li);"
            "  if (way === 'script') location.href = to;"
            "  else if (way === 'meta refresh') { const m = document.createElement('meta'); m.httpEquiv = 'refresh';"
            "    m.content = '0;url=' + to; document.head.appendChild(m); }"
            "  else { const f = document.createElement('iframe'); f.sandbox = 'allow-scripts allow-top-navigation';"
            "    f.style.height = '20px'; f.srcdoc = '<script>top.location.href = ' + JSON.stringify(to) + ';<\\/script>';"
            "    document.body.appendChild(f); }"
            "  setTimeout(next, 400);"
            "}"
            "addEventListener('load', function () { setTimeout(next, 300); });</script>",
            "text/html");
    });
    // a form the page's script sends to a spelling of the redirect address while the page is
    // parsed; a timer the page set before says, a second later, that its scripts go on
    other.Get("/formtry", [&](const httplib::Request& request, httplib::Response& response) {
        const std::size_t at = std::min<std::size_t>(
            request.has_param("i") ? std::stoul(request.get_param_value("i")) : 0, written.size() - 1);
        response.set_content(
            "<!doctype html><title>Partner form</title><body style='font:16px sans-serif;margin:40px'>"
            "<h1>Partner form (another site)</h1><p id=note>sending a form to the redirect address</p>"
            "<script>setTimeout(function () { document.getElementById('note').textContent = 'its scripts go on';"
            " document.title = 'scripts go on'; }, 1000);</script>"
            "<form method=post action='" + written[at] + "'><input type=hidden name=code value=evil></form>"
            "<script>document.forms[0].submit();</script><p>never parsed</p>",
            "text/html");
    });
    std::thread bankThread([&] { bank.listen_after_bind(); });
    std::thread otherThread([&] { other.listen_after_bind(); });

    bloc::ManualClock clock;
    webview_flow::test::FakeAuthRepository repository;
    authentication::LoginResultEntity entity;
    entity.text = "otp-demo";
    entity.user = authentication::UserIdentifier{"demobank", "10004"};
    repository.loginAnswer = entity;
    auto authService = std::make_shared<webview_flow::test::FakeAuthService>();
    webview_flow::AuthenticationBlocServices services;
    services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
    services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
    services.logout = [] {};
    services.authService = authService;
    services.otpSource = std::make_shared<webview_flow::FedOtpCodeSource>();
    services.clock = &clock;
    services.redirectUri = bankBase + "/OpenIdRedirectUri";
    webview_flow::WebviewFlowRouteArgs args;
    args.backPicture = backPicture();
    args.authUrl = bankBase + "/login";
    args.dashboardUrl = bankBase + "/index.html?type=oneshot&loginotp={otp}";
    args.changePinUrl = bankBase + "/pin";
    args.redirectUri = services.redirectUri;
    args.describeLoadFailure = describeFailure;
    args.stopLoadingLabel = QStringLiteral("Cancel");
    args.clock = &clock;
    args.authBloc = std::make_shared<webview_flow::AuthenticationBloc>(services);
    args.authService = authService;
    args.showSinglePopUp = [](QString title, QString text) {
        std::printf("popup: %s / %s\n", qPrintable(title), qPrintable(text));
    };
    args.showBiometricsUnavailable = [] {};

    auto* page = new webview_flow::WebviewFlowPage(args);
    page->resize(1280, 800);
    page->show();
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page->webPage(); }; // the page on screen
    int reported = 0;
    QObject::connect(&web(), &webview_flow::FlowWebPage::iamRedirect, [&](const QUrl& url) {
        ++reported;
        std::printf("reported: %s\n", qPrintable(url.fragment().section('&', -1)));
    });
    (void)QTest::qWaitFor([&] { return web().title() == "Sign in" && !web().isLoading(); }, 20000);
    web().runJavaScript("document.getElementById('other').click()");
    (void)QTest::qWaitFor([&] { return web().title() == "tries done"; }, 60000);
    QTest::qWait(1500);
    page->grab().save(folder + "/webview-spellings-1-other-site.png");
    std::printf("after the other site's %zu tries: %d reported, the redirect address asked for %d times, on screen: %s\n",
                written.size() * 3, reported, int(redirectAsked), qPrintable(web().title()));
    for (std::size_t i = 0; i < written.size(); ++i) {
        // the page before, the last try's, is titled anew: "scripts go on" is then the new page's word
        web().runJavaScript(QStringLiteral("document.title = 'left'"));
        (void)QTest::qWaitFor([&] { return web().title() == "left"; }, 5000);
        web().load(QUrl(QString::fromStdString(otherBase + "/formtry?i=" + std::to_string(i))));
        const bool goesOn = QTest::qWaitFor([&] { return web().title() == "scripts go on"; }, 20000);
        // The clock jumps the time a load may take, where the engine had moments: the page's word
        // that its load ended (through the web channel, slow on a loaded machine) may come after
        // its own timer. A load that never ends is still waiting when the clock jumps.
        (void)QTest::qWaitFor([&] { return !web().isLoading(); }, 20000);
        QTest::qWait(500);
        clock.advance(webview_flow::WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(1000);
        page->grab().save(folder + "/webview-spellings-1b-other-site-form-" + QString::number(i) + ".png");
        std::printf("the other site's form to %s while its page was parsed, then the time a load may take: %d "
                    "reported, its scripts go on %d, loading %d, on screen: %s\n",
                    written[i].c_str(), reported, int(goesOn), int(web().isLoading()), qPrintable(web().title()));
    }
    web().load(QUrl(QString::fromStdString(args.authUrl)));
    (void)QTest::qWaitFor([&] { return web().title() == "Sign in" && !web().isLoading(); }, 20000);
    web().runJavaScript("document.getElementById('send').click()");
    (void)QTest::qWaitFor([&] { return web().title() == "signing in"; }, 20000);
    page->grab().save(folder + "/webview-spellings-1c-signing-in.png");
    std::printf("the sign-in page's form is out and its page changed its address: %s\n", qPrintable(web().url().toString()));
    (void)QTest::qWaitFor([&] { return reported > 0 || web().title() == "Dashboard"; }, 20000);
    (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
    QTest::qWait(1500);
    page->grab().save(folder + "/webview-spellings-1d-form-dashboard.png");
    std::printf("after the form's answer: %d reported, the redirect address asked for %d times, on screen: %s\n",
                reported, int(redirectAsked), qPrintable(web().title()));
    web().load(QUrl(QString::fromStdString(args.authUrl)));
    (void)QTest::qWaitFor([&] { return web().title() == "Sign in" && !web().isLoading(); }, 20000);
    web().runJavaScript("document.getElementById('go').click()");
    (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
    QTest::qWait(2000);
    page->grab().save(folder + "/webview-spellings-2-dashboard.png");
    std::printf("after the sign-in page's own sign-in: %d reported, the redirect address asked for %d times, on screen: %s\n",
                reported, int(redirectAsked), qPrintable(web().title()));
    delete page;
    bank.stop();
    other.stop();
    bankThread.join();
    otherThread.join();
    return 0;
}

// The application's texts of the boxes of a page's script, in the language loaded, as it gives them.
webview_flow::ScriptDialogTexts scriptDialogTexts(const QString& site)
{
    const app::QS texts = app::QS::current();
    if (site.isEmpty())
        return {texts.webPageDialog_alertTitleUnknownSite(), texts.webPageDialog_confirmTitleUnknownSite(),
                texts.webPageDialog_promptTitleUnknownSite(), texts.webPageDialog_unknownSiteSays(),
                texts.webPageDialog_stopBoxes()};
    return {app::formatMessage(texts.webPageDialog_alertTitle(), site),
            app::formatMessage(texts.webPageDialog_confirmTitle(), site),
            app::formatMessage(texts.webPageDialog_promptTitle(), site),
            app::formatMessage(texts.webPageDialog_siteSays(), site), texts.webPageDialog_stopBoxes()};
}

// The box of a page's script open in the window, the newest where there are more; null where none.
QDialog* openScriptBox()
{
    QDialog* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* open = qobject_cast<webview_flow::ScriptDialog*>(window); open != nullptr && open->isVisible())
            box = open;
    return box;
}

// Watches the window for the boxes of a page's script: each new one is left a moment for the window
// manager to frame, gets its offer to stop ticked where `stopAt` holds its number, is pictured as
// "<prefix>-<number>.png" and printed (with what `onScreen` says is on screen), and is answered
// OK unless `instead` deals with it.
struct BoxWatch
{
    explicit BoxWatch(QString prefix, std::function<QString()> onScreen = {})
        : prefix(std::move(prefix))
        , onScreen(std::move(onScreen))
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { look(); });
        poll.start(50);
    }

    void look()
    {
        QDialog* box = openScriptBox();
        if (box == nullptr || box == last)
            return;
        last = box;
        ++shown;
        QTest::qWait(1200); // the window manager frames the box
        auto* stop = box->findChild<QCheckBox*>();
        if (stop != nullptr && std::find(stopAt.begin(), stopAt.end(), shown) != stopAt.end())
            stop->setChecked(true);
        QTest::qWait(200);
        const QString picture = QStringLiteral("%1-%2.png").arg(prefix).arg(shown);
        QGuiApplication::primaryScreen()->grabWindow(0).save(picture);
        const auto* line = box->findChild<QLabel*>(QStringLiteral("site"));
        const auto* message = box->findChild<QLabel*>(QStringLiteral("message"));
        const QString over = onScreen ? QStringLiteral(" over \"%1\"").arg(onScreen()) : QString();
        std::printf("box %d%s: title \"%s\", site line \"%s\", message \"%s\", %s%s; %s\n", shown, qPrintable(over),
                    qPrintable(box->windowTitle()), line != nullptr ? qPrintable(line->text()) : "",
                    message != nullptr ? qPrintable(message->text()) : "",
                    stop != nullptr ? "offers to stop" : "no offer", stop != nullptr && stop->isChecked() ? " (ticked)" : "",
                    qPrintable(picture));
        std::fflush(stdout);
        if (!instead || !instead(*box))
            box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    QString prefix;
    std::function<QString()> onScreen;
    int shown = 0;
    std::vector<int> stopAt;                 // the boxes whose offer to stop is ticked
    std::function<bool(QDialog&)> instead;   // true where it dealt with the box itself
    QTimer poll;
    QPointer<QDialog> last;
};

// The boxes of a page's script in the application's texts of `language`, under the window
// manager: saves a picture of the screen with each box (the window manager's frame and title
// too), prints what each showed, and answers it: OK, or, for a box `stopAt` names, OK with the
// offer to stop the page's further boxes ticked first.
int boxes(const QString& folder, const QString& language)
{
    const app::Locale locale{language.toStdString(), std::nullopt, std::nullopt};
    app::loadTexts(locale);
    app::loadQtTranslations(locale);
    httplib::Server site;
    const int port = site.bind_to_any_port("127.0.0.1");
    site.Get("/box", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("<!doctype html><title>Demo Bank</title><body style='font:18px sans-serif;margin:40px'>"
                             "<h1>Demo Bank</h1><p>" + request.get_param_value("what") + "</p><script>"
                             "setTimeout(function () { " + request.get_param_value("js") + " }, 300);</script>",
                             "text/html");
    });
    std::thread serving([&] { site.listen_after_bind(); });
    const auto stopServing = qScopeGuard([&] {
        site.stop();
        serving.join();
    });
    WalkServer server;
    DemoFakes fakes(server);
    auto args = fakes.args(server.url("/signin"));
    args.describeScriptDialogs = scriptDialogTexts;
    webview_flow::WebviewFlowPage page(args);
    showInWindow(page);
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
    (void)QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading(); }, 20000);

    BoxWatch boxes(QStringLiteral("%1/box-%2").arg(folder, language));
    int& shown = boxes.shown;
    std::vector<int>& stopAt = boxes.stopAt;
    int leaveAt = 0; // the box left by the back bar behind it
    boxes.instead = [&](QDialog&) {
        if (shown != leaveAt)
            return false;
        // the back bar behind the box: the box goes with the page
        QWidget* back = nullptr;
        for (auto* widget : page.findChildren<QWidget*>())
            if (widget->accessibleName() == QStringLiteral("back") && widget->isVisible())
                back = widget;
        if (back == nullptr)
            return false;
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, back->mapTo(&page, back->rect().center()));
        return true;
    };

    const auto open = [&](const std::string& base, const char* what, const char* js) {
        web().load(QUrl(QString::fromStdString(base) + "/box?what=" + QUrl::toPercentEncoding(QString::fromLatin1(what))
                      + "&js=" + QUrl::toPercentEncoding(QString::fromLatin1(js))));
        std::printf("opened %s\n", what);
        std::fflush(stdout);
    };
    const std::string bank = "http://id.bank.example:" + std::to_string(port);
    open(bank, "alert, confirm, prompt",
         "alert('Your session ends in two minutes.'); confirm('Sign the transfer of EUR 120.00 to Ann Smith?');"
         " prompt('Reference of the transfer:', 'Rent March');");
    (void)QTest::qWaitFor([&] { return shown == 3; }, 60000);
    QTest::qWait(500);
    const std::string borrowed = "http://id.bank.example." + std::string(40, 'a') + "." + std::string(40, 'b')
                                 + ".attacker.example:" + std::to_string(port);
    open(borrowed, "a long host", "alert('Please confirm your PIN on the next page.');");
    (void)QTest::qWaitFor([&] { return shown == 4; }, 60000);
    QTest::qWait(500);
    stopAt.push_back(6);
    open(bank, "fifty alerts",
         "for (let i = 1; i <= 50; ++i) alert('Box ' + i + ' of 50'); document.title = 'after the boxes';");
    (void)QTest::qWaitFor([&] { return web().title() == "after the boxes"; }, 60000);
    QTest::qWait(500);
    page.activateWindow();
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/box-%2-after.png").arg(folder, language));
    std::printf("after the stop: %d boxes shown in all, the page's title \"%s\"\n", shown, qPrintable(web().title()));

    // a page that opens a box at each of its loads: its second box offers the stop, which holds
    // across its reloads; the way back leaves it
    const char* reloads = "alert('Please wait while we check your session.'); location.reload();";
    // another site's page first: the bank's stop of the fifty alerts holds for the bank till then
    open("http://other.example:" + std::to_string(port), "another site", "");
    (void)QTest::qWaitFor([&] { return web().url().host() == "other.example" && !web().isLoading(); }, 20000);
    // long enough after the last box, on the page's clock, that the page's first box is a first one
    fakes.clock.advance(webview_flow::FlowWebPage::kBoxesInARow + std::chrono::seconds(1));
    const int before = shown;
    stopAt.push_back(before + 2);
    open(bank, "a box at each load", reloads);
    (void)QTest::qWaitFor([&] { return shown == before + 2; }, 60000);
    QTest::qWait(2000);
    page.activateWindow();
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/box-%2-reloads-stopped.png").arg(folder, language));
    std::printf("after the stop of a page that reloads: %d boxes shown in all\n", shown);
    QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier);
    QTest::qWait(1500);
    QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier);
    (void)QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading(); }, 20000);
    // again, left by the back bar while its box is open
    leaveAt = shown + 1;
    open(bank, "a box at each load, left", reloads);
    (void)QTest::qWaitFor([&] { return shown == leaveAt; }, 60000);
    (void)QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading(); }, 20000);
    QTest::qWait(1500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/box-%2-reloads-left.png").arg(folder, language));
    std::printf("left with its box open: %d boxes shown in all, the page's title \"%s\"\n", shown, qPrintable(web().title()));
    return 0;
}

// The boxes across the sign-in, in the application's texts of `language`, under the window
// manager: the sign-in page opens two boxes as it loads and the user stops its further boxes on the
// second; after the sign-in the dashboard (the same site) asks a confirm, which the user is shown
// and answers; then, with change PIN open over it, the dashboard below asks again, and its box shows
// over change PIN. Saves a picture of the screen with each box, prints what each showed and what
// the dashboard's script got.
int boxesAcrossSignIn(const QString& folder, const QString& language)
{
    const app::Locale locale{language.toStdString(), std::nullopt, std::nullopt};
    app::loadTexts(locale);
    app::loadQtTranslations(locale);
    const pym_ui::PressGuard guard;
    WalkServer server;
    server.setScripts("alert('Welcome to the e-banking.'); alert('Have your device at hand.');",
                      "window.first = confirm('Sign the transfer of EUR 120.00 to Ann Smith?');"
                      " setTimeout(function () { window.later = confirm('Your session ends in two minutes. Stay"
                      " signed in?'); }, 4000);");
    DemoFakes fakes(server);
    auto args = fakes.args(HeldSignInWalk::signInUrl(server, fakes));
    args.describeScriptDialogs = scriptDialogTexts;
    args.stopLoadingLabel = app::QS::current().loginScreen_cancelLabel();
    webview_flow::WebviewFlowPage page(args);
    showInWindow(page);
    int reported = 0;
    QObject::connect(&page.webPage(), &webview_flow::FlowWebPage::iamRedirect, [&] { ++reported; });
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen

    BoxWatch boxes(QStringLiteral("%1/signin-box-%2").arg(folder, language), [&] { return web().title(); });
    const int& shown = boxes.shown;
    boxes.stopAt = {2};
    const auto at = [&](const char* title) {
        return QTest::qWaitFor([&] { return web().title() == title && !web().isLoading(); }, 30000);
    };
    const auto value = [&](const char* js) {
        const auto answer = std::make_shared<QVariant>();
        web().runJavaScript(QString::fromLatin1(js), [answer](const QVariant& v) { *answer = v; });
        (void)QTest::qWaitFor([&] { return answer->isValid(); }, 5000);
        return answer->toString();
    };

    (void)at("/signin");
    (void)QTest::qWaitFor([&] { return shown == 2; }, 30000);
    QTest::qWait(1000);
    web().runJavaScript(QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
    (void)QTest::qWaitFor([&] { return reported > 0; }, 30000);
    const bool dashboard = at("Dashboard");
    (void)QTest::qWaitFor([&] { return shown == 3; }, 30000);
    QTest::qWait(500);
    const QString first = value("String(window.first)");
    QElapsedTimer sinceChangePin;
    sinceChangePin.start();
    web().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    const bool changePin = at("/pin");
    std::printf("change PIN on screen %lld ms after the press, with %d boxes shown\n", sinceChangePin.elapsed(), shown);
    (void)QTest::qWaitFor([&] { return shown == 4; }, 30000);
    QTest::qWait(500);
    const QString shownOver = web().title();
    page.handleEscape();
    const bool back = at("Dashboard");
    const QString later = value("String(window.later)");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/signin-box-%2-after.png").arg(folder, language));
    std::printf("boxes across the sign-in: %d boxes shown; the sign-in reported %d; the dashboard %s; its confirm got %s;"
                " change PIN %s, the box below shown over \"%s\"; back at the dashboard %s, its later confirm got %s;"
                " requests of the dashboard %d\n",
                shown, reported, dashboard ? "came" : "did not come", qPrintable(first), changePin ? "opened" : "did not open",
                qPrintable(shownOver), back ? "yes" : "no", qPrintable(later), int(server.dashboardVisits));
    return shown == 4 && first == QLatin1String("true") && later == QLatin1String("true") && back
                   && server.dashboardVisits == 1
               ? 0
               : 1;
}

// An advertiser's frame in the dashboard, in the application's texts of `language`, under the
// window manager: after the sign-in the dashboard holds a frame of another site (a host that
// begins as the bank's: "127.0.0.1.ads.example") whose button opens four alerts at each click;
// the user ticks the offer to stop on its second box. The bank's own confirm then still asks the
// user, and a second click's alerts show nothing. Saves a picture of the screen with each box,
// prints what each showed and what the dashboard's script got.
int frameBoxes(const QString& folder, const QString& language)
{
    const app::Locale locale{language.toStdString(), std::nullopt, std::nullopt};
    app::loadTexts(locale);
    app::loadQtTranslations(locale);
    const pym_ui::PressGuard guard;
    WalkServer server;
    const std::string advert = "http://127.0.0.1.ads.example:" + std::to_string(server.port) + "/advert";
    server.setScripts("", "addEventListener('message', function (e) { window.frameSaid = e.data; });"
                          " document.body.insertAdjacentHTML('afterbegin', \"<iframe src='" + advert
                              + "' style='display:block;width:100%;height:300px;border:0'></iframe>\");");
    DemoFakes fakes(server);
    auto args = fakes.args(HeldSignInWalk::signInUrl(server, fakes));
    args.describeScriptDialogs = scriptDialogTexts;
    webview_flow::WebviewFlowPage page(args);
    showInWindow(page);
    int reported = 0;
    QObject::connect(&page.webPage(), &webview_flow::FlowWebPage::iamRedirect, [&] { ++reported; });
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen

    BoxWatch boxes(QStringLiteral("%1/framebox-%2").arg(folder, language), [&] { return web().title(); });
    const int& shown = boxes.shown;
    boxes.stopAt = {2};
    const auto at = [&](const char* title) {
        return QTest::qWaitFor([&] { return web().title() == title && !web().isLoading(); }, 30000);
    };
    const auto value = [&](const char* js) {
        const auto answer = std::make_shared<QVariant>();
        web().runJavaScript(QString::fromLatin1(js), [answer](const QVariant& v) { *answer = v; });
        (void)QTest::qWaitFor([&] { return answer->isValid(); }, 5000);
        return answer->toString();
    };
    const auto frameSaid = [&](const char* said) {
        for (int look = 0; look < 40; ++look) {
            if (value("String(window.frameSaid)") == QLatin1String(said))
                return true;
            QTest::qWait(250);
        }
        return false;
    };
    // a click of the user on the frame's button, again where the press guard let none through
    const auto clickTheAdvert = [&](const char* said) {
        for (int click = 0; click < 4; ++click) {
            QTest::qWait(700); // the press guard's interval
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(page.width() / 2, 150));
            if (frameSaid(said))
                return true;
        }
        return false;
    };

    (void)at("/signin");
    QTest::qWait(600);
    web().runJavaScript(QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
    (void)QTest::qWaitFor([&] { return reported > 0; }, 30000);
    const bool dashboard = at("Dashboard");
    const bool framed = frameSaid("advert ready");
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/framebox-%2-dashboard.png").arg(folder, language));
    const bool firstRound = clickTheAdvert("advert round 1 done");
    const int ofTheFrame = shown;
    web().runJavaScript(QStringLiteral("setTimeout(function () { window.got = confirm('Stay signed in?'); }, 300); 0"));
    (void)QTest::qWaitFor([&] { return shown == ofTheFrame + 1; }, 30000);
    QTest::qWait(500);
    const QString got = value("String(window.got)");
    const int withTheConfirm = shown;
    const bool secondRound = clickTheAdvert("advert round 2 done");
    QTest::qWait(500);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/framebox-%2-after.png").arg(folder, language));
    std::printf("frame boxes: the dashboard %s, its frame %s; the frame's first click %s, %d boxes shown of its four;"
                " the dashboard's confirm got %s; the frame's second click %s, %d boxes shown of its four;"
                " requests of the dashboard %d\n",
                dashboard ? "came" : "did not come", framed ? "loaded" : "did not load", firstRound ? "done" : "NOT done",
                ofTheFrame, qPrintable(got), secondRound ? "done" : "NOT done", shown - withTheConfirm,
                int(server.dashboardVisits));
    return dashboard && framed && firstRound && ofTheFrame == 2 && withTheConfirm == 3 && got == QLatin1String("true")
                   && secondRound && shown == withTheConfirm && server.dashboardVisits == 1
               ? 0
               : 1;
}

} // namespace

// A page at rest that stops answering: the sign-in page, then the dashboard, each hung by its own
// script a moment after it loaded; a key, or a click, of the user on it brings our message.
int unresponsive(const QString& folder)
{
    const pym_ui::PressGuard guard;
    WalkServer server;
    DemoFakes fakes(server);
    HeldSignInWalk walk(server, fakes, folder, QStringLiteral("unresponsive"));
    auto& page = walk.page;
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
    const auto shot = [&](const char* what) { walk.shot(what); };
    const auto at = [&](const char* title) {
        return QTest::qWaitFor([&] { return web().title() == title && !web().isLoading() && !shownButton(page, "Retry"); },
                               20000);
    };
    const auto hang = [&] {
        web().runJavaScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 300);"));
        QTest::qWait(800);
    };
    (void)at("/signin");
    shot("the sign-in page");
    hang();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    shot("the sign-in page hung, a key pressed: a few seconds first");
    fakes.clock.advance(webview_flow::WebviewFlowPage::kUnresponsiveTimeout);
    shot("no answer within 5 s on the page's clock: our message, Wait first");
    QTest::qWait(1200);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Wait
    shot("Wait: the page again, kept as it was");
    fakes.clock.advance(webview_flow::WebviewFlowPage::kUnresponsiveTimeout);
    shot("still silent 5 s later: our message again");
    QTest::qWait(1200);
    if (auto* retry = shownButton(page, "Retry"))
        retry->click();
    std::printf("Retry: the sign-in page %s\n", at("/signin") ? "back" : "NOT back");
    shot("Retry");
    web().runJavaScript(QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
    (void)QTest::qWaitFor([&] { return walk.reported > 0; }, 20000);
    std::printf("signed in: the dashboard %s\n", at("Dashboard") ? "shown" : "NOT shown");
    shot("the dashboard");
    hang();
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, page.height() / 2));
    fakes.clock.advance(webview_flow::WebviewFlowPage::kUnresponsiveTimeout);
    shot("the dashboard hung, a click on it: our message, with Log out");
    return 0;
}

// The dashboard's link, clicked in the window, `rounds` times: its page opens over the dashboard,
// a further page from there, and Escape shows the dashboard again as it was, without asking the
// bank for its one-time address again.
int links(const QString& folder, int rounds)
{
    const pym_ui::PressGuard guard;
    WalkServer server;
    DemoFakes fakes(server);
    HeldSignInWalk walk(server, fakes, folder, QStringLiteral("links"));
    auto& page = walk.page;
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
    const auto at = [&](const char* title) {
        return QTest::qWaitFor([&] { return web().title() == title && !web().isLoading(); }, 20000);
    };
    const auto click = [&](int y) {
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, y));
    };
    (void)at("/signin");
    web().runJavaScript(QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
    (void)QTest::qWaitFor([&] { return walk.reported > 0; }, 20000);
    if (!at("Dashboard")) {
        std::printf("links: the dashboard never came\n");
        return 1;
    }
    web().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    int over = 0;
    int further = 0;
    int back = 0;
    int kept = 0;
    for (int round = 0; round < rounds; ++round) {
        QTest::qWait(600); // the press guard's interval
        click(150);
        const bool opened = at("Statement");
        over += opened ? 1 : 0;
        if (round == 0)
            walk.shot("the dashboard's link: its page over the dashboard, with the back bar");
        QTest::qWait(600);
        click(150);
        further += at("Statement 2") ? 1 : 0;
        QTest::qWait(600);
        page.handleEscape();
        back += at("Dashboard") ? 1 : 0;
        if (round == 0)
            walk.shot("Escape: the dashboard as it was");
        const auto value = std::make_shared<QVariant>();
        web().runJavaScript(QStringLiteral("String(window.kept)"), [value](const QVariant& v) { *value = v; });
        (void)QTest::qWaitFor([&] { return value->isValid(); }, 5000);
        kept += value->toString() == QLatin1String("as it was") ? 1 : 0;
    }
    std::printf("links: %d rounds; the link's page over the dashboard %d, its next page %d, back at the dashboard %d, "
                "the same dashboard document %d; requests of the dashboard %d\n",
                rounds, over, further, back, kept, int(server.dashboardVisits));
    return over == rounds && further == rounds && back == rounds && kept == rounds && server.dashboardVisits == 1 ? 0 : 1;
}

// The bank's own steps at the dashboard's address, in the window, a fresh page each: a gateway's
// cookie check that answers with a redirect to the same address; a redirect to the bank's page for
// an expired sign-in; the dashboard's own location.reload() a moment after it loaded. Prints what
// each showed, the buttons offered and how often the bank was asked for the dashboard's address.
int redirects(const QString& folder)
{
    const pym_ui::PressGuard guard;
    int failed = 0;
    struct Road
    {
        const char* name;
        WalkServer::Redirect redirect;
        const char* dashboardScript;
    };
    for (const Road& road : {Road{"a gateway's redirect to the same address", WalkServer::Redirect::sameAddress, ""},
                             Road{"a redirect to the bank's page for an expired sign-in", WalkServer::Redirect::elsewhere, ""},
                             Road{"the dashboard's own location.reload()", WalkServer::Redirect::none,
                                  "setTimeout(function () { location.reload(); }, 1000);"}}) {
        WalkServer server;
        server.dashboardRedirect = road.redirect;
        server.setScripts("", road.dashboardScript);
        DemoFakes fakes(server);
        HeldSignInWalk walk(server, fakes, folder, QStringLiteral("redirects-%1").arg(int(road.redirect) + (*road.dashboardScript ? 3 : 0)));
        auto& page = walk.page;
        const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
        (void)QTest::qWaitFor([&] { return web().title() == "/signin" && !web().isLoading(); }, 30000);
        web().runJavaScript(QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
        (void)QTest::qWaitFor([&] { return walk.reported > 0; }, 30000);
        (void)QTest::qWaitFor([&] { return server.dashboardVisits > 0 && !web().isLoading(); }, 30000);
        QTest::qWait(3000);
        QStringList texts;
        for (auto* label : page.findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts.append(label->text());
        std::printf("%s: on screen \"%s\" (%s); text \"%s\"; the bank asked for the dashboard's address %d times\n",
                    road.name, qPrintable(web().title()), qPrintable(web().url().path()),
                    qPrintable(texts.join(QStringLiteral(" | "))), int(server.dashboardVisits));
        walk.shot(road.name);
        const QString buttons = shownButtons(page);
        const bool dashboard = web().title() == QLatin1String("Dashboard");
        const bool ok = road.redirect == WalkServer::Redirect::sameAddress
                            ? dashboard && server.dashboardVisits == 2 // the request and the gateway's own step
                            : buttons.contains(QStringLiteral("Log out")) && server.dashboardVisits == 1;
        failed += ok ? 0 : 1;
    }
    return failed;
}

// The dashboard keeps its one document, in the window, a fresh sign-in each road: its meta
// refresh, its script's location.replace(), a form the user sends with a click, a link the busy
// dashboard follows while our message says it is not responding (a key pressed after the click),
// and a sign-in page that never lets go as it is left. Each shows its page over the dashboard
// (or the dashboard), whose way back shows the same document; prints how often the bank was asked
// for the dashboard's address.
int kept(const QString& folder, int hangs)
{
    const pym_ui::PressGuard guard;
    int failed = 0;
    struct Road
    {
        std::string name;
        std::string signInScript;
        std::string dashboardScript;
        int press; // 0: none; 1: a click on the dashboard's first control; 2: that click, then a key
        const char* over; // the title of the page over the dashboard; null: the dashboard itself
    };
    std::vector<Road> roads = {
        {"the dashboard's meta refresh", "",
         "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=/statement';"
         " document.head.appendChild(m);", 0, "Statement"},
        {"the dashboard's location.replace()", "", "location.replace('/statement');", 0, "Statement"},
        {"a form of the dashboard sent with a click", "",
         "document.body.insertAdjacentHTML('afterbegin', \"<form method=post action='/heldpost?to=/statement'>"
         "<button style='display:block;width:100%;height:200px'>Send the transfer</button></form>\");", 1, "Statement"},
        {"a link the busy dashboard follows while our message stands", "",
         "document.querySelector('a').onclick = function () { var t = Date.now(); while (Date.now() - t < 7000) {} };",
         2, "Statement"},
        {"change PIN the busy dashboard asks for while our message stands", "",
         "var b = document.createElement('button'); b.textContent = 'Change PIN';"
         " b.style = 'display:block;width:100%;height:200px';"
         " b.onclick = function () { var t = Date.now(); while (Date.now() - t < 7000) {}"
         " appHandlers.callHandler('changePin'); }; document.body.prepend(b);",
         2, "/pin"},
        {"a form the busy dashboard sends while our message stands", "",
         "document.body.insertAdjacentHTML('afterbegin', \"<form method=post action='/heldpost?to=/statement'>"
         "<button style='display:block;width:100%;height:200px'>Send the transfer</button></form>\");"
         " document.querySelector('button').onclick = function () { var t = Date.now(); while (Date.now() - t < 7000) {} };",
         2, "Statement"},
        // the other site's page sends its window to the dashboard's address, which the bank answers
        // with a page: it stays a page over the dashboard (the bank is asked a second time, by it)
        {"another site's page over the dashboard sent to its address", "",
         "document.querySelector('a').href = 'http://localhost:' + location.port + '/away?to='"
         " + encodeURIComponent(location.origin + '/index.html');",
         1, "Dashboard"},
    };
    for (int hang = 0; hang < hangs; ++hang)
        roads.push_back({"a sign-in page that hangs as it is left " + std::to_string(hang + 1),
                         "window.addEventListener('pagehide', function () { while (true) {} });", "", 0, nullptr});
    int index = 0;
    for (const Road& road : roads) {
        WalkServer server;
        server.setScripts(road.signInScript, road.dashboardScript);
        DemoFakes fakes(server);
        HeldSignInWalk walk(server, fakes, folder, QStringLiteral("kept-%1").arg(++index));
        auto& page = walk.page;
        const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); }; // the page on screen
        const auto at = [&](const char* title, int ms = 30000) {
            return QTest::qWaitFor([&] { return web().title() == title && !web().isLoading(); }, ms);
        };
        (void)at("/signin");
        QTest::qWait(600);
        web().runJavaScript(QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
        (void)QTest::qWaitFor([&] { return walk.reported > 0; }, 30000);
        bool ok = at("Dashboard");
        web().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        QTest::qWait(1000);
        if (road.press > 0) {
            QTest::qWait(600); // the press guard's interval
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
        }
        if (road.press == 2) {
            QTest::qWait(800);
            QTest::keyClick(page.windowHandle(), Qt::Key_Down);
            QTest::qWait(300);
            fakes.clock.advance(webview_flow::PageLoad::kUnresponsiveTimeout + std::chrono::seconds(1));
            (void)QTest::qWaitFor([&] { return shownButtons(page).contains(QStringLiteral("Wait")); }, 5000);
            walk.shot((road.name + ": our message while the dashboard is busy").c_str());
        }
        const bool sentToItsAddress = road.name.rfind("another site's page", 0) == 0;
        if (sentToItsAddress) {
            // the other site's page, then the bank's answer at the dashboard's address over the dashboard
            ok = QTest::qWaitFor([&] { return server.dashboardVisits == 2 && !web().isLoading(); }, 30000) && ok;
        }
        if (road.over != nullptr) {
            ok = at(road.over) && ok;
            const int pages = int(page.findChildren<webview_flow::FlowWebPage*>(Qt::FindDirectChildrenOnly).size());
            if (pages != 2) {
                std::printf("%s: %d pages, where the dashboard and a page over it were meant\n", road.name.c_str(), pages);
                ok = false;
            }
            walk.shot((road.name + ": the page over the dashboard").c_str());
            QTest::qWait(600);
            page.handleEscape();
            ok = at("Dashboard") && ok;
        }
        const auto value = std::make_shared<QVariant>();
        web().runJavaScript(QStringLiteral("String(window.kept)"), [value](const QVariant& v) { *value = v; });
        (void)QTest::qWaitFor([&] { return value->isValid(); }, 5000);
        const bool same = road.over == nullptr || value->toString() == QLatin1String("as it was");
        walk.shot((road.name + ": back at the dashboard").c_str());
        std::printf("%s: %s, the same dashboard document %s; the bank asked for the dashboard's address %d times,"
                    " posts %d\n",
                    road.name.c_str(), ok ? "as meant" : "NOT as meant", same ? "yes" : "no", int(server.dashboardVisits),
                    int(server.posts));
        std::fflush(stdout);
        failed += ok && same && server.dashboardVisits == (sentToItsAddress ? 2 : 1) ? 0 : 1;
    }
    return failed;
}

// The roads where the next page is asked for as the application ends the renderer of a page that
// does not answer, `rounds` times each, a fresh page each time: the sign-in page's script loops
// once its form went and the sign-in is reported, so that the dashboard's load ends its renderer;
// and a page of the bank's that hangs a moment after it loaded, left with Escape for the sign-in
// page. Each page that comes is asked whether the application's script runs in it.
int roads(const QString& folder, int rounds)
{
    const pym_ui::PressGuard guard;
    WalkServer server;
    DemoFakes fakes(server);
    int dashboards = 0;
    int signInPages = 0;
    int withHandlers = 0;
    int ended = 0; // dashboards that came in a renderer of their own, the sign-in page's ended
    const auto hasHandlers = [](webview_flow::FlowWebPage& web) {
        const auto answer = std::make_shared<QVariant>();
        web.runJavaScript(QStringLiteral("typeof window.appHandlers + ' ' + typeof window.appHandlers.callHandler"),
                          QWebEngineScript::MainWorld, [answer](const QVariant& a) { *answer = a; });
        (void)QTest::qWaitFor([&] { return answer->isValid(); }, 5000);
        return answer->toString() == QLatin1String("object function");
    };
    for (int round = 0; round < rounds; ++round) {
        for (const bool signIn : {true, false}) {
            HeldSignInWalk walk(server, fakes, folder, QStringLiteral("roads"));
            auto& page = walk.page;
            const auto web = [&]() -> webview_flow::FlowWebPage& { return page.webPage(); };
            const auto at = [&](const char* title) {
                return QTest::qWaitFor([&] { return web().title() == title && !web().isLoading(); }, 20000);
            };
            if (!at("/signin"))
                continue;
            if (signIn) {
                // the form goes; the page loops once the server sent its redirect, a moment later
                // (0 to 150 ms: the sign-in is reported meanwhile, and the dashboard's load asks
                // the looping page whether it may leave it)
                const qint64 before = web().renderProcessPid();
                web().runJavaScript(QStringLiteral("fetch('/after-redirect?ms=%1').then(function () { for (;;) {} });"
                                                   "document.getElementById('field').value = '1234';"
                                                   "document.forms[0].requestSubmit();")
                                        .arg(round * 150 / std::max(1, rounds - 1)));
                if (!QTest::qWaitFor([&] { return walk.reported > 0; }, 8000)) {
                    std::printf("round %d: the page looped before it answered for its redirect\n", round + 1);
                    continue;
                }
                QTest::qWait(400);
                fakes.clock.advance(webview_flow::WebviewFlowPage::kDocumentAnswerTimeout);
                (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
                ended += web().renderProcessPid() != before ? 1 : 0;
                if (at("Dashboard")) {
                    ++dashboards;
                    const bool fit = hasHandlers(web());
                    withHandlers += fit ? 1 : 0;
                    if (!fit)
                        std::printf("round %d: a dashboard without the application's script\n", round + 1);
                }
            } else {
                web().load(QUrl(QString::fromStdString(server.url("/pin"))));
                if (!at("/pin"))
                    continue;
                web().runJavaScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 1000);"));
                QTest::qWait(1300);
                page.handleEscape();
                QTest::qWait(400);
                fakes.clock.advance(webview_flow::WebviewFlowPage::kDocumentAnswerTimeout);
                if (at("/signin")) {
                    ++signInPages;
                    const bool fit = hasHandlers(web());
                    withHandlers += fit ? 1 : 0;
                    if (!fit)
                        std::printf("round %d: a sign-in page without the application's script\n", round + 1);
                }
            }
            std::printf("round %d, %s: dashboards %d (%d in a new renderer), sign-in pages %d, with the script %d\n",
                        round + 1, signIn ? "sign-in" : "hung page", dashboards, ended, signInPages, withHandlers);
            std::fflush(stdout);
            if (round == 0)
                walk.shot(signIn ? "the dashboard after the looping sign-in page's renderer was ended"
                                 : "the sign-in page after the hung page's renderer was ended");
        }
    }
    std::printf("roads: %d rounds; dashboards %d (%d in a new renderer), sign-in pages %d, with the application's "
                "script %d\n",
                rounds, dashboards, ended, signInPages, withHandlers);
    return dashboards == rounds && signInPages == rounds && withHandlers == 2 * rounds ? 0 : 1;
}

// Pages that stop answering and renderers ended at random, for `minutes`: random presses of the
// user and moves of the page's clock in between, and boxes of the dashboard's script, on screen
// or kept below a page over it, that the user reads and answers. Every 8 steps, once any box open
// is answered (a box holds the flow's waits), the page is given its time-outs, and must then
// stand at rest with a way on (a page, or our message with a control); it counts what each press
// led to, what the boxes' scripts got and every time the page stood without a way on.
int soak(const QString& folder, int minutes)
{
    const pym_ui::PressGuard guard;
    WalkServer server;
    DemoFakes fakes(server);
    // The user reads each box of a page's script as it opens, for 0.3 to 3 s, and presses OK or
    // Cancel (an alert's OK). Its own seed: its draws come as the boxes do, between the steps'.
    QRandomGenerator reading(20261218);
    int boxesAsked = 0; // steps that had the dashboard's script open a box
    int boxesOpened = 0;
    int boxesOk = 0;
    int boxesCancelled = 0;
    QPointer<QDialog> lastBox;
    QTimer boxReader;
    QObject::connect(&boxReader, &QTimer::timeout, [&] {
        QDialog* box = openScriptBox();
        if (box == nullptr || box == lastBox)
            return;
        lastBox = box;
        ++boxesOpened;
        const bool ok = reading.bounded(2) == 0;
        // the box goes with its page where that goes first: unanswered
        QTimer::singleShot(int(reading.bounded(300, 3000)), box, [&, box, ok] {
            auto* buttons = box->findChild<QDialogButtonBox*>();
            QAbstractButton* cancel = buttons->button(QDialogButtonBox::Cancel);
            if (!box->isVisible())
                return;
            if (!ok && cancel != nullptr) {
                ++boxesCancelled;
                cancel->click();
            } else {
                ++boxesOk;
                buttons->button(QDialogButtonBox::Ok)->click();
            }
        });
    });
    boxReader.start(50);
    // the page goes and comes again as the user logs out and signs in anew
    auto walk = std::make_unique<HeldSignInWalk>(server, fakes, folder, QStringLiteral("soak"));
    const auto current = [&]() -> webview_flow::WebviewFlowPage& { return walk->page; };
    const auto web = [&]() -> webview_flow::FlowWebPage& { return current().webPage(); }; // the page on screen
    QRandomGenerator random(20261217);
    std::map<std::string, int> led; // "action -> what shows after it"
    int stuck = 0;
    int steps = 0;
    int documentsAsked = 0;  // documents on screen asked whether the application's script runs in them
    int withoutHandlers = 0; // of those, without it
    int signIns = 0;
    const auto shows = [&]() -> std::string {
        auto& page = current();
        const QString buttons = shownButtons(page);
        if (!buttons.isEmpty())
            return "message [" + buttons.toStdString() + "]";
        if (page.pageLoad().waiting())
            return "waiting";
        return "page " + web().url().path().toStdString();
    };
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < qint64(minutes) * 60 * 1000) {
        const int action = int(random.bounded(17));
        std::string name;
        auto& page = current();
        switch (action) {
        case 0:
            name = "hang";
            web().runJavaScript(QStringLiteral("setTimeout(function () { for (;;) {} }, 100);"));
            break;
        case 1: {
            name = "kill renderer";
            const qint64 renderer = web().renderProcessPid();
            if (renderer > 0)
                ::kill(static_cast<pid_t>(renderer), SIGKILL);
            break;
        }
        case 2:
            name = "key";
            if (QWidget* focused = QApplication::focusWidget())
                QTest::keyClick(focused, Qt::Key_7);
            break;
        case 3:
            name = "click";
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, page.height() / 2));
            break;
        case 4:
            name = "escape";
            page.handleEscape();
            break;
        case 5:
            name = "retry";
            if (auto* retry = shownButton(page, "Retry"))
                retry->click();
            break;
        case 6:
            name = "back";
            if (auto* back = shownButton(page, "Back to sign-in"))
                back->click();
            else if (auto* dashboard = shownButton(page, "Back to the dashboard"))
                dashboard->click();
            break;
        case 7:
            name = "page off home";
            web().load(QUrl(QString::fromStdString(server.url("/pin"))));
            break;
        case 8:
            name = "clock 5 s";
            fakes.clock.advance(webview_flow::WebviewFlowPage::kUnresponsiveTimeout);
            break;
        case 9:
            name = "clock 45 s";
            fakes.clock.advance(webview_flow::WebviewFlowPage::kNoAnswerTimeout);
            break;
        case 10:
            // the bank's sign-in ends: the dashboard comes (not once signed in)
            name = "sign in";
            if (!page.dashboardBloc().state().isInitialized()
                && page.dashboardBloc().state().kind != webview_flow::DashboardStateKind::initializing) {
                const std::string token = webview_flow::testTokenFor("demobank", "10004");
                web().load(QUrl(QString::fromStdString(fakes.redirectUri() + "#access_token=" + token + "&code=c1")));
                ++signIns;
            }
            break;
        case 13:
            name = "wait";
            if (auto* wait = shownButton(page, "Wait"))
                wait->click();
            break;
        case 14: {
            // a page busy for a moment (2-5 s), then a press on it
            name = "busy";
            const int ms = int(random.bounded(2000, 5000));
            web().runJavaScript(QStringLiteral("setTimeout(function () { var t = Date.now(); while (Date.now() - t < %1) {} }, 50);")
                                    .arg(ms));
            QTest::qWait(100);
            if (QWidget* focused = QApplication::focusWidget())
                QTest::keyClick(focused, Qt::Key_8);
            break;
        }
        case 15:
            // a link of the page on screen, clicked by its script (the dashboard's opens over it)
            name = "link";
            web().runJavaScript(QStringLiteral("var a = document.querySelector('a'); if (a) a.click();"));
            break;
        case 11:
            // the dashboard's "Change PIN", which opens over it
            name = "change PIN";
            web().runJavaScript(QStringLiteral("window.appHandlers && appHandlers.callHandler('changePin');"));
            break;
        case 16: {
            // the dashboard's script opens a box 0 to 3 s from now: the dashboard on screen, or
            // kept below the page over it, whose box may come as that page loads, rests or is left
            name = "box";
            const bool confirm = random.bounded(2) == 0;
            const int ms = int(random.bounded(3000));
            webview_flow::FlowWebPage* dashboard = pageBelow(page);
            if (dashboard == nullptr && web().url().path() == QLatin1String("/index.html"))
                dashboard = &web();
            if (dashboard != nullptr) {
                ++boxesAsked;
                dashboard->runJavaScript(
                    QStringLiteral("setTimeout(function () { const got = %1;"
                                   " fetch('/boxgot?got=' + got, {keepalive: true}); }, %2);")
                        .arg(confirm ? QStringLiteral("confirm('Stay signed in?')")
                                     : QStringLiteral("(alert('Your session ends in two minutes.'), 'alert')"))
                        .arg(ms));
            }
            break;
        }
        default:
            // Log out, where our message offers it, else one time in three: the page goes, as
            // the sign-out by the time-out takes it, and a new one starts
            name = "log out";
            if (shownButton(page, "Log out") != nullptr || random.bounded(3) == 0) {
                walk.reset();
                walk = std::make_unique<HeldSignInWalk>(server, fakes, folder, QStringLiteral("soak"));
            }
            break;
        }
        QTest::qWait(int(random.bounded(100, 700)));
        auto& now = current();
        ++led[name + " -> " + shows().substr(0, 7)];
        // every document of the flow on screen has the application's script
        if (!now.pageLoad().messageShown() && !now.pageLoad().waiting() && web().url().scheme().startsWith(QLatin1String("http"))) {
            // (an answer that comes late, after this step, lands in a copy of its own)
            const auto handlers = std::make_shared<QVariant>();
            const QPointer<webview_flow::FlowWebPage> asked(&web());
            web().runJavaScript(QStringLiteral("typeof window.appHandlers"), QWebEngineScript::MainWorld,
                                [handlers](const QVariant& answer) { *handlers = answer; });
            (void)QTest::qWaitFor([&] { return handlers->isValid() || asked.isNull(); }, 1500);
            if (handlers->isValid()) {
                ++documentsAsked;
                if (handlers->toString() != QLatin1String("object")) {
                    ++withoutHandlers;
                    std::printf("a document without the application's script after step %d: %s\n", steps + 1,
                                web().url().path().toStdString().c_str());
                }
            }
        }
        if (qEnvironmentVariableIsSet("SOAK_STEPS"))
            std::printf("step %d: %s -> %s (state %d, message %d, loading %d, renderer %lld)\n", steps + 1, name.c_str(),
                        shows().c_str(), int(now.pageLoad().state()), int(now.pageLoad().messageShown()),
                        int(web().isLoading()), static_cast<long long>(web().renderProcessPid()));
        if (++steps % 8 != 0)
            continue;
        // a box open holds every wait of the flow: the user answers it first, and the page then has
        // its time-outs afresh, as often as a box came meanwhile (a box of the dashboard's script
        // comes at most 3 s after its step)
        const auto boxesAnswered = [] { return QTest::qWaitFor([] { return openScriptBox() == nullptr; }, 10000); };
        bool boxLeftOpen = false;
        for (int given = 0; given < 3; ++given) {
            const int opened = boxesOpened;
            // the page's time-outs, each with the engine's time to answer
            for (int round = 0; round < 3; ++round) {
                (void)boxesAnswered();
                fakes.clock.advance(webview_flow::WebviewFlowPage::kNoAnswerTimeout);
                QTest::qWait(400);
                fakes.clock.advance(webview_flow::WebviewFlowPage::kDocumentAnswerTimeout);
                QTest::qWait(400);
            }
            (void)QTest::qWaitFor([&] { return !now.pageLoad().waiting() || boxesOpened != opened; }, 20000);
            boxLeftOpen = !boxesAnswered();
            if (boxesOpened == opened)
                break;
        }
        const bool wayOn = !boxLeftOpen && !now.pageLoad().waiting()
                           && (!shownButtons(now).isEmpty() || (!web().isLoading() && !web().url().isEmpty()));
        if (!wayOn) {
            ++stuck;
            std::printf("no way on after step %d: %s%s\n", steps, shows().c_str(), boxLeftOpen ? " (a box open)" : "");
            walk->shot("no way on");
        }
    }
    std::printf("soak: %d steps in %d min, %d times without a way on; %d sign-ins, %d requests of the dashboard; "
                "%d documents asked, %d without the application's script; boxes of the dashboard: %d asked for, %d opened,"
                " %d answered (%d OK, %d Cancel), its script got true %d, false %d, %d alerts closed\n",
                steps, minutes, stuck, signIns, int(server.dashboardVisits), documentsAsked, withoutHandlers, boxesAsked,
                boxesOpened, boxesOk + boxesCancelled, boxesOk, boxesCancelled, int(server.boxGotTrue),
                int(server.boxGotFalse), int(server.alertsClosed));
    for (const auto& [what, count] : led)
        std::printf("  %5d  %s\n", count, what.c_str());
    return stuck == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    webview_flow::prepareWebEngineEnvironment();
    if (argc > 2 && (QByteArray(argv[2]) == "spellings" || QByteArray(argv[2]) == "boxes" || QByteArray(argv[2]) == "framebox"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")
                                                  + " \"--host-resolver-rules=MAP *.example 127.0.0.1, MAP *.example. 127.0.0.1\"");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    if (argc > 2 && QByteArray(argv[2]) == "walk")
        return walk(folder);
    if (argc > 2 && QByteArray(argv[2]) == "waits")
        return waits(folder);
    if (argc > 2 && QByteArray(argv[2]) == "stop")
        return stop(folder);
    if (argc > 2 && QByteArray(argv[2]) == "hang")
        return hang(folder);
    if (argc > 2 && QByteArray(argv[2]) == "unresponsive")
        return unresponsive(folder);
    if (argc > 2 && QByteArray(argv[2]) == "roads")
        return roads(folder, argc > 3 ? std::atoi(argv[3]) : 20);
    if (argc > 2 && QByteArray(argv[2]) == "redirects")
        return redirects(folder);
    if (argc > 2 && QByteArray(argv[2]) == "kept")
        return kept(folder, argc > 3 ? std::atoi(argv[3]) : 20);
    if (argc > 2 && QByteArray(argv[2]) == "links")
        return links(folder, argc > 3 ? std::atoi(argv[3]) : 20);
    if (argc > 2 && QByteArray(argv[2]) == "soak")
        return soak(folder, argc > 3 ? QByteArray(argv[3]).toInt() : 30);
    if (argc > 2 && QByteArray(argv[2]) == "renderer")
        return renderer(folder);
    if (argc > 2 && QByteArray(argv[2]) == "spellings")
        return spellings(folder);
    if (argc > 2 && QByteArray(argv[2]) == "signinboxes")
        return boxesAcrossSignIn(folder, argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("en"));
    if (argc > 2 && QByteArray(argv[2]) == "boxes")
        return boxes(folder, argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("en"));
    if (argc > 2 && QByteArray(argv[2]) == "framebox")
        return frameBoxes(folder, argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("en"));

    // HTTPS with a certificate no system store knows: the page trusts it only through its PEM
    const QString data = QStringLiteral(WEBVIEW_FLOW_TEST_DATA);
    token_identity_stub::TokenIdentityStub stub("demobank", (data + "/trusted.pem").toStdString(),
                                                (data + "/trusted.key").toStdString());
    if (stub.start() <= 0)
        return 1;
    const std::string base = stub.baseUrl();
    QFile certificate(data + "/trusted.pem");
    certificate.open(QIODevice::ReadOnly);

    bloc::ManualClock clock;
    webview_flow::test::FakeAuthRepository repository;
    authentication::LoginResultEntity entity;
    entity.text = "otp-demo";
    entity.user = authentication::UserIdentifier{"demobank", "10004"};
    repository.loginAnswer = entity;
    auto authService = std::make_shared<webview_flow::test::FakeAuthService>();
    auto otp = std::make_shared<webview_flow::FedOtpCodeSource>();

    webview_flow::AuthenticationBlocServices services;
    services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
    services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
    services.logout = [] { std::puts("logout requested"); };
    services.authService = authService;
    services.otpSource = otp;
    services.clock = &clock;
    services.redirectUri = base + "/OpenIdRedirectUri";

    webview_flow::WebviewFlowRouteArgs args;
    args.authUrl = base + "/login";
    args.dashboardUrl = base + "/index.html?type=oneshot&loginotp={otp}&userId={userId}";
    args.changePinUrl = base + "/pin?t={access_token}";
    args.redirectUri = services.redirectUri;
    args.certificate = certificate.readAll().toStdString();
    args.describeLoadFailure = describeFailure;
    args.stopLoadingLabel = QStringLiteral("Cancel");
    args.clock = &clock;
    args.authBloc = std::make_shared<webview_flow::AuthenticationBloc>(services);
    args.authService = authService;
    int popups = 0;
    args.showSinglePopUp = [&popups](QString title, QString text) {
        ++popups;
        std::printf("popup: %s / %s\n", qPrintable(title), qPrintable(text));
    };
    args.showBiometricsUnavailable = [&popups] {
        ++popups;
        std::printf("popup: biometrics are not available here\n");
    };

    auto* page = new webview_flow::WebviewFlowPage(args);
    page->resize(1280, 800);
    page->show();
    const auto shot = [&](const char* name) { page->grab().save(folder + "/" + name); };
    const auto web = [&]() -> webview_flow::FlowWebPage& { return page->webPage(); }; // the page on screen
    (void)QTest::qWaitFor([&] { return web().title() == "Sign in" && !web().isLoading(); }, 20000);
    otp->deliver("Your Demo Bank code is 482916");
    (void)QTest::qWaitFor([&] {
        bool filled = false;
        web().runJavaScript("document.getElementById('otp').value", [&](const QVariant& v) { filled = v.toString() == "482916"; });
        QTest::qWait(100);
        return filled;
    }, 20000);
    shot("webview-1-sign-in.png");
    web().runJavaScript("document.getElementById('go').click()");
    (void)QTest::qWaitFor([&] { return web().title() == "Dashboard" && !web().isLoading(); }, 20000);
    QTest::qWait(500);
    shot("webview-2-dashboard.png");
    std::printf("signed in: %s\n", page->dashboardBloc().state().isInitialized() ? "yes" : "no");
    // the dashboard's handlers: biometric switch (stored, popup), then the PIN-change page
    web().runJavaScript("document.querySelectorAll('button')[0].click()");
    (void)QTest::qWaitFor([&] { return popups > 0; }, 20000);
    std::printf("biometrics stored: %s\n", authService->stored.count("10004") ? "yes" : "no");
    web().runJavaScript("document.querySelectorAll('button')[1].click()");
    (void)QTest::qWaitFor([&] { return web().title() == "Change PIN" && !web().isLoading(); }, 20000);
    QTest::qWait(300);
    shot("webview-3-change-pin.png");
    delete page;
    stub.stop();
    return 0;
}
