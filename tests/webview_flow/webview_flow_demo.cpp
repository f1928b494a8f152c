// Not a test: the token sign-in page in a real window against a loopback identity server and web
// dashboard, with the SDK's answers faked, to look at the screens under Xvfb:
//   webview_flow_demo <screenshot folder>
// It signs in with the page's own form, opens the dashboard and saves a picture of each step.

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <httplib.h>

#include <cstdio>
#include <thread>

#include "bloc/manual_clock.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/web_engine_environment.h"
#include "webview_flow/page/webview_flow_page.h"
#include "webview_flow_test_tokens.h"

#include "flow_fakes.h"

namespace {

const char* kStyle = "<style>body{font-family:sans-serif;background:#f4f6f8;margin:0}main{max-width:420px;margin:80px auto;"
                     "background:#fff;padding:32px;border-radius:12px;box-shadow:0 2px 12px #0002}h1{color:#17324d}"
                     "input,button{font-size:18px;padding:10px;width:100%;margin:8px 0;box-sizing:border-box}"
                     "button{background:#17324d;color:#fff;border:0;border-radius:6px}</style>";

std::string signInPage()
{
    return std::string("<!doctype html><html><head><title>Sign in</title>") + kStyle
        + "</head><body><main><h1>Demo Bank sign-in</h1><form method='post' action='/signin'>"
          "<label>User id</label><input name='user' value='10004'>"
          "<label>One-time code</label><input id='otp' name='otp' autocomplete='one-time-code'>"
          "<button id='go'>Sign in</button></form></main><script>"
          "window.addEventListener('AutoFillOTPEvent', function(e){ document.getElementById('otp').value = e.detail.otp; });"
          "function ask(){ window.appHandlers.callHandler('listenForCode', {status: true}); }"
          "if (window.appHandlers) ask(); else window.addEventListener('appHandlersReady', ask);"
          "</script></body></html>";
}

std::string dashboardPage()
{
    return std::string("<!doctype html><html><head><title>Dashboard</title>") + kStyle
        + "</head><body><main><h1>Welcome to your dashboard</h1><p id='who'></p>"
          "<button onclick=\"appHandlers.callHandler('biometrics', {enabled: true})\">Enable biometrics</button>"
          "<button onclick=\"appHandlers.callHandler('changePin')\">Change PIN</button>"
          "<button onclick=\"appHandlers.callHandler('logout')\">Log out</button></main><script>"
          "document.getElementById('who').textContent = 'Signed in as ' + new URLSearchParams(location.search).get('userId');"
          "</script></body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    webview_flow::prepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    httplib::Server site;
    const int port = site.bind_to_any_port("127.0.0.1");
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string token = webview_flow::testTokenFor("demobank", "10004");
    site.Get("/login", [](const httplib::Request&, httplib::Response& r) { r.set_content(signInPage(), "text/html"); });
    site.Post("/signin", [&](const httplib::Request&, httplib::Response& r) {
        r.set_redirect(base + "/OpenIdRedirectUri#access_token=" + token + "&code=demo-code", 302);
    });
    site.Get("/index.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(dashboardPage(), "text/html"); });
    std::thread server([&] { site.listen_after_bind(); });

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
    args.authBloc = std::make_shared<webview_flow::AuthenticationBloc>(services);
    args.authService = authService;
    args.showSinglePopUp = [](QString title, QString text) {
        std::printf("popup: %s / %s\n", qPrintable(title), qPrintable(text));
    };

    auto* page = new webview_flow::WebviewFlowPage(args);
    page->resize(1280, 800);
    page->show();
    const auto shot = [&](const char* name) { page->grab().save(folder + "/" + name); };
    auto& web = page->webPage();
    (void)QTest::qWaitFor([&] { return web.title() == "Sign in" && !web.isLoading(); }, 20000);
    otp->deliver("Your Demo Bank code is 482916");
    (void)QTest::qWaitFor([&] {
        bool filled = false;
        web.runJavaScript("document.getElementById('otp').value", [&](const QVariant& v) { filled = v.toString() == "482916"; });
        QTest::qWait(100);
        return filled;
    }, 20000);
    shot("webview-1-sign-in.png");
    web.runJavaScript("document.getElementById('go').click()");
    (void)QTest::qWaitFor([&] { return web.title() == "Dashboard" && !web.isLoading(); }, 20000);
    QTest::qWait(500);
    shot("webview-2-dashboard.png");
    std::printf("signed in: %s\n", page->dashboardBloc().state().isInitialized() ? "yes" : "no");
    delete page;
    site.stop();
    server.join();
    return 0;
}
