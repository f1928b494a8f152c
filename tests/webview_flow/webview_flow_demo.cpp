// Not a test: the token sign-in page in a real window against a loopback identity server and web
// dashboard, with the SDK's answers faked, to look at the screens under Xvfb:
//   webview_flow_demo <screenshot folder>
// Pages come from the token identity stub over HTTPS. It signs in with the page's own form, opens the dashboard and saves a picture of each step.

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <QFile>

#include <cstdio>

#include "bloc/manual_clock.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/web_engine_environment.h"
#include "webview_flow/page/webview_flow_page.h"
#include "token_identity_stub/token_identity_stub.h"

#include "flow_fakes.h"

int main(int argc, char** argv)
{
    webview_flow::prepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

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
    // the dashboard's handlers: biometric switch (stored, popup), then the PIN-change page
    web.runJavaScript("document.querySelectorAll('button')[0].click()");
    (void)QTest::qWaitFor([&] { return popups > 0; }, 20000);
    std::printf("biometrics stored: %s\n", authService->stored.count("10004") ? "yes" : "no");
    web.runJavaScript("document.querySelectorAll('button')[1].click()");
    (void)QTest::qWaitFor([&] { return web.title() == "Change PIN" && !web.isLoading(); }, 20000);
    QTest::qWait(300);
    shot("webview-3-change-pin.png");
    delete page;
    stub.stop();
    return 0;
}
