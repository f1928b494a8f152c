// The token mode's wiring: where the web-view flow's addresses come from, and the whole road
// through the root on the stand-in SDK against the loopback identity stub (offscreen): the
// welcome page opens the flow, the sign-in activates and logs in, the dashboard's change PIN
// has its way back (also to the flow's own message when the identity server has stopped, with
// Retry once it is back), the dashboard's logout and the inactivity time-out sign out into the known
// user's sign-in page, which asks nothing about biometrics on this device.

#include "app/core/config/feature_config.h"
#include "app/core/config/zr_config.h"
#include "app/features/welcome/welcome_page.h"
#include "app/generated/qt/qs.h"
#include "app/init/app_init_bloc.h"
#include "app/locator/service_locator.h"
#include "app/main/app_root.h"
#include "app/main/app_shell.h"
#include "app/main/router_login_prompt.h"
#include "app/main/modes/webview_pages.h"
#include "app/startup/locator_setup.h"
#include "asset_bundler/archive_key.h"
#include "bloc/manual_clock.h"
#include "common/errors.h"
#include "support/start_up_run.h"
#include "support/asset_archive_fixture.h"
#include "support/stand_in_scratch.h"
#include "time_out/time_out_bloc.h"
#include "token_identity_stub/token_identity_stub.h"
#include "webview_flow/page/script_dialog.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow/page/flow_web_page.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include "webview_flow/page/web_engine_environment.h"
#include "webview_flow/page/webview_flow_page.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

using namespace app;

namespace {

const char* kFeatures = R"({
  "appDisplayName": "Demo", "jovType": "bottomsheet",
  "localization": {"defaultLanguage": "en", "supportedLanguages": ["en"]},
  "servers": [{"name": "demo-token", "tenants": ["bank1", "bank2"]}],
  "tokenLoginConfig": {
    "enableTokenLogin": true,
    "tokenLoginUrl": {"bank1": "https://idp.test/login?u={userId}&again={userId}"},
    "tokenActivationUrl": {"bank1": "https://idp.test/activate"},
    "changePinUrl": {"bank1": "https://idp.test/pin?t={access_token}"}
  },
  "webviewConfig": {
    "enableWebview": true, "logoutUrl": "", "settingsUrl": "", "transactionVerificationUrl": "",
    "changePinUrl": "", "changePinSuccessUrl": "", "idpTokenUrl": {},
    "mainUrl": {"bank1": "https://bank.test/index.html?loginotp={otp}", "bank2": "https://bank2.test/"}
  }
})";

const char* kZr = R"({"useRux": false, "useTokenBasedLogin": true, "useVistral": false, "ovtServerBackend": "zelmor",
  "iam": {"clientId": "c", "serverUrl": "https://idp.test", "redirectUri": "https://idp.test/OpenIdRedirectUri",
          "trustedSslServerCerts": []}})";

std::string readCertificate(const std::string& path)
{
    if (path != "demo-token/iam_trusted_certs.pem")
        throw std::runtime_error("Asset not found");
    return "PEM";
}

TEST(WebviewFlowAddressesTest, ReadsTheAddressesOrSaysWhatIsMissing)
{
    const auto features = FeatureConfig::fromJson(common::config_json::Json::parse(kFeatures));
    const auto zr = ZrConfig::fromJson(common::config_json::Json::parse(kZr));

    // a login: the user's tenant, every "{userId}" filled in; the change-PIN address of the first tenant
    const UserDetails known{"42", "bank1", ""};
    const auto login = webviewFlowAddresses(features, zr, readCertificate, &known);
    EXPECT_EQ(login.authUrl, "https://idp.test/login?u=42&again=42");
    EXPECT_EQ(login.dashboardUrl, "https://bank.test/index.html?loginotp={otp}");
    EXPECT_EQ(login.changePinUrl, "https://idp.test/pin?t={access_token}");
    EXPECT_EQ(login.redirectUri, "https://idp.test/OpenIdRedirectUri");
    EXPECT_EQ(login.certificate, "PEM");
    ASSERT_TRUE(login.user.has_value());
    EXPECT_EQ(*login.user, (authentication::UserIdentifier{"bank1", "42"}));

    // an activation: the first tenant, no user
    const auto activation = webviewFlowAddresses(features, zr, readCertificate, nullptr);
    EXPECT_EQ(activation.authUrl, "https://idp.test/activate");
    EXPECT_FALSE(activation.user.has_value());

    // an id that would add parameters to the address goes in percent-encoded
    const UserDetails odd{"4&x=1#", "bank1", ""};
    EXPECT_EQ(webviewFlowAddresses(features, zr, readCertificate, &odd).authUrl,
              "https://idp.test/login?u=4%26x%3D1%23&again=4%26x%3D1%23");

    // a user of a tenant without a login address: an empty first page, the tenant's dashboard
    const UserDetails other{"7", "bank2", ""};
    const auto empty = webviewFlowAddresses(features, zr, readCertificate, &other);
    EXPECT_EQ(empty.authUrl, "");
    EXPECT_EQ(empty.dashboardUrl, "https://bank2.test/");

    struct Missing
    {
        const char* what;
        std::function<void(common::config_json::Json& features, common::config_json::Json& zr)> change;
        const UserDetails* user;
    };
    const UserDetails unknownTenant{"1", "bank3", ""};
    const std::vector<Missing> cases = {
        {"no webviewConfig", [](auto& f, auto&) { f.erase("webviewConfig"); }, nullptr},
        {"mainUrl without the user's tenant", [](auto&, auto&) {}, &unknownTenant},
        {"no tokenLoginConfig", [](auto& f, auto&) { f.erase("tokenLoginConfig"); }, nullptr},
        {"no changePinUrl", [](auto& f, auto&) { f["tokenLoginConfig"].erase("changePinUrl"); }, nullptr},
        {"no redirect address", [](auto&, auto& z) { z.erase("iam"); }, nullptr},
        {"a redirect address the web view cannot open",
         [](auto&, auto& z) { z["iam"]["redirectUri"] = "https://idp.test/R%00x"; }, nullptr},
        {"no certificate", [](auto& f, auto&) { f["servers"][0]["name"] = "elsewhere"; }, nullptr},
    };
    for (const auto& missing : cases) {
        auto featureJson = common::config_json::Json::parse(kFeatures);
        auto zrJson = common::config_json::Json::parse(kZr);
        missing.change(featureJson, zrJson);
        const auto changedFeatures = FeatureConfig::fromJson(featureJson);
        const auto changedZr = ZrConfig::fromJson(zrJson);
        EXPECT_ANY_THROW((void)webviewFlowAddresses(changedFeatures, changedZr, readCertificate, missing.user))
            << missing.what;
    }

    // A redirect address that no page can reach is named in the error, as written in the file:
    // one the engine cannot open, one this application cannot recognise (no address, a host it
    // does not read), and an international host name whose ASCII form the engine may write
    // otherwise than this application (by the engine's version, or by rules not checked here).
    using namespace std::string_literals;
    for (const std::string& redirect :
         {"https://idp.test/R%00x"s, "https://idp.test/a%00/../OpenIdRedirectUri"s, "https://idp.test/R\0x"s,
          "idp.test/OpenIdRedirectUri"s, "https://idp..test/OpenIdRedirectUri"s, "https://idp.test:99999/OpenIdRedirectUri"s,
          "https://b%FCcher.test/OpenIdRedirectUri"s,
          "https://bücher..test/OpenIdRedirectUri"s, "https://bücher.test:８０/OpenIdRedirectUri"s,
          "https://straße.test/OpenIdRedirectUri"s, "https://ςa.test/OpenIdRedirectUri"s,
          "https://a\u200db.test/OpenIdRedirectUri"s, "https://a\u200cb.test/OpenIdRedirectUri"s,
          "https://مثال.test/OpenIdRedirectUri"s, "https://١٢٣.test/OpenIdRedirectUri"s,
          // names the engine refuses, or writes as it stands while the application is handed no
          // address or another one: a bad or unfinished "xn--" label beside a label beyond ASCII,
          // a label that begins with a combining mark or whose mapped form runs right to left
          // ("ℵ" is read as Hebrew "א"), an "xn--" label the application is handed as no name, a
          // label over 63 octets, a leading or trailing hyphen
          "https://bücher.xn--ab-cde.test/OpenIdRedirectUri"s, "https://bücher.xn--bcher-kv.test/OpenIdRedirectUri"s,
          "https://ｘｎ－－ｂｃｈｅｒ－ｋｖ.test/OpenIdRedirectUri"s, "https://\u0301a.test/OpenIdRedirectUri"s,
          "https://ℵa.test/OpenIdRedirectUri"s, "https://xn--.test/OpenIdRedirectUri"s,
          "https://xn--abc-.test/OpenIdRedirectUri"s, "https://xn--abc-.de/OpenIdRedirectUri"s,
          "https://" + std::string(64, 'a') + ".test/OpenIdRedirectUri",
          "https://" + std::string(60, 'a') + "ü.test/OpenIdRedirectUri", "https://-idp.test/OpenIdRedirectUri"s,
          "https://idp-.test/OpenIdRedirectUri"s,
          // newer than Qt's tables
          "https://\U0001FAE8.test/OpenIdRedirectUri"s,
          // names the engine keeps as names, which Qt would read as 127.0.0.1
          "https://0x7f.%201/OpenIdRedirectUri"s, "https://+2130706433/OpenIdRedirectUri"s,
          "https://127.0.0.+1/OpenIdRedirectUri"s, "https://０ｘ７ｆ．\u3000１/OpenIdRedirectUri"s}) {
        auto zrJson = common::config_json::Json::parse(kZr);
        zrJson["iam"]["redirectUri"] = redirect;
        try {
            (void)webviewFlowAddresses(features, ZrConfig::fromJson(zrJson), readCertificate, nullptr);
            ADD_FAILURE() << common::config_json::Json(redirect).dump() << " was taken";
        } catch (const common::StateError& error) {
            EXPECT_NE(std::string(error.what()).find(common::config_json::Json(redirect).dump(
                          -1, ' ', false, common::config_json::Json::error_handler_t::replace)),
                      std::string::npos)
                << error.what();
        }
    }
}

// The redirect address is recognised in the address the engine writes for it: an international
// host name (in capitals, in full-width letters, escaped) is read in its ASCII form, as the engine
// writes it and every page and document then shows it; an ASCII host stays as configured.
TEST(WebviewFlowAddressesTest, TheRedirectAddressIsReadAsTheEngineWritesIt)
{
    const auto features = FeatureConfig::fromJson(common::config_json::Json::parse(kFeatures));
    const struct
    {
        const char* configured;
        const char* engineWrites;
    } cases[] = {
        {"https://bücher.test/OpenIdRedirectUri", "https://xn--bcher-kva.test/OpenIdRedirectUri"},
        {"https://BÜCHER.Test/OpenIdRedirectUri", "https://xn--bcher-kva.test/OpenIdRedirectUri"},
        {"https://ｂüｃｈｅｒ.test/OpenIdRedirectUri", "https://xn--bcher-kva.test/OpenIdRedirectUri"},
        {"https://b%C3%BCcher%2Etest/OpenIdRedirectUri", "https://xn--bcher-kva.test/OpenIdRedirectUri"},
        {"https://user@bücher。test.:8443/x/../OpenIdRedirectUri?a#b", "https://xn--bcher-kva.test.:8443/OpenIdRedirectUri"},
        {"https://ｉｄｐ.test/OpenIdRedirectUri", "https://idp.test/OpenIdRedirectUri"},
        {"https://ＩＤＰ.test/OpenIdRedirectUri", "https://idp.test/OpenIdRedirectUri"},
        // under a top-level name whose hosts Qt shows in Unicode too
        {"https://bücher.de/OpenIdRedirectUri", "https://xn--bcher-kva.de/OpenIdRedirectUri"},
        // an ASCII name stands as written, also an "xn--" label the engine sends as it is
        {"https://xn--bcher-kv.de/OpenIdRedirectUri", "https://xn--bcher-kv.de/OpenIdRedirectUri"},
        {"https://xn--ab-cde.de/OpenIdRedirectUri", "https://xn--ab-cde.de/OpenIdRedirectUri"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        auto zrJson = common::config_json::Json::parse(kZr);
        zrJson["iam"]["redirectUri"] = c.configured;
        const auto addresses = webviewFlowAddresses(features, ZrConfig::fromJson(zrJson), readCertificate, nullptr);
        EXPECT_TRUE(webview_flow::isRedirectAddress(c.engineWrites, addresses.redirectUri)) << addresses.redirectUri;
    }
    // an ASCII host is left as the file writes it
    auto zrJson = common::config_json::Json::parse(kZr);
    zrJson["iam"]["redirectUri"] = "https://ID.Idp.test/OpenIdRedirectUri";
    EXPECT_EQ(webviewFlowAddresses(features, ZrConfig::fromJson(zrJson), readCertificate, nullptr).redirectUri,
              "https://ID.Idp.test/OpenIdRedirectUri");
}

// The "token" demo configuration with the identity stub's real port in place of the demo's.
std::filesystem::path tokenAssetRoot(const QTemporaryDir& scratch, int port)
{
    return test_support::changedDemoAssetRoot("token", scratch.path().toStdString(),
                                              [port](const std::filesystem::path&, std::string& text) {
                                                  for (auto at = text.find("47443"); at != std::string::npos;
                                                       at = text.find("47443", at))
                                                      text.replace(at, 5, std::to_string(port));
                                              });
}

webview_flow::WebviewFlowPage* flowPage(AppRouter& router)
{
    if (router.navigator().currentRouteName() != routes::name(routes::kWebviewFlow))
        return nullptr;
    return qobject_cast<webview_flow::WebviewFlowPage*>(router.navigator().currentPage());
}

// Waits until the page shows `path` fully loaded.
bool loaded(webview_flow::WebviewFlowPage* page, const QString& path)
{
    return page != nullptr && QTest::qWaitFor([&] {
        return page->webPage().url().path() == path && !page->webPage().isLoading();
    }, test_support::kWaitLimit);
}

// The web view's widget that has the keyboard while the user works in the page.
QWidget* inThePage(webview_flow::WebviewFlowPage* page)
{
    auto* view = page->findChild<QWebEngineView*>();
    return view->focusProxy() ? view->focusProxy() : view;
}

// The page's back control, found by its accessible name; null when there is none.
QWidget* backControl(webview_flow::WebviewFlowPage* page)
{
    for (auto* widget : page->findChildren<QWidget*>())
        if (widget->accessibleName() == QStringLiteral("back"))
            return widget;
    return nullptr;
}

// True when the page shows this text where the user can see it.
bool shownText(webview_flow::WebviewFlowPage* page, const QString& text)
{
    for (auto* label : page->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

void signIn(webview_flow::WebviewFlowPage* page)
{
    page->webPage().runJavaScript(QStringLiteral("document.getElementById('otp').value = '123456';"
                                                 "document.forms[0].submit();"));
}

TEST(WebviewFlowStandInTest, WelcomeSignInChangePinLogoutAndTimeOut)
{
    webview_flow::prepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int argc = 1;
    char name[] = "webview_pages_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const test_support::StandInScratch scratch; // a fresh device for this run
    ASSERT_TRUE(scratch.isValid());

    const std::string stubFiles = (test_support::sourceRoot() / "tools" / "token_identity_stub" / "demo").string();
    token_identity_stub::TokenIdentityStub stub("demobank", stubFiles + "/demo.pem", stubFiles + "/demo.key");
    // as in the demo, every sign-in's code is registered with the stand-in for the user who
    // signed in, through its control tool (the configuration's local storage names its socket)
    QFile features(QString::fromStdString(
        (test_support::sourceRoot() / "assets" / "config" / "token" / "feature_config.json").string()));
    ASSERT_TRUE(features.open(QIODevice::ReadOnly));
    const std::string storage =
        "%AppData%\\" + QJsonDocument::fromJson(features.readAll()).object()["localStorageDir"].toString().toStdString();
    std::atomic<int> unregistered{0};
    stub.setOnCodeIssued([&unregistered, storage](const token_identity_stub::IssuedCode& issued) {
        if (!token_identity_stub::registerWithStandIn(QV_STAND_IN_CTL, {"--storage", storage}, issued))
            ++unregistered;
    });
    const int port = stub.start();
    ASSERT_GT(port, 0);
    // the stand-in accepts the stub's token for the demo user
    const QString contracts = scratch.filePath("contracts.json");
    std::ofstream(contracts.toStdString())
        << R"({"contracts": [{"tenant": "demobank", "user": "10004", "code": "456789", "expires": 0, "token": ")"
        << token_identity_stub::TokenIdentityStub::tokenFor("demobank", "10004") << R"("}]})";
    qputenv("QV_STAND_IN_CONTRACTS", contracts.toUtf8());

    ServiceLocator locator;
    auto* navigator = new Navigator;
    StartUpOptions options;
    options.assetRoot = tokenAssetRoot(scratch.dir(), port);
    options.registerRouter = [navigator](ServiceLocator& l) {
        auto router = std::make_shared<AppRouter>(*navigator);
        l.registerSingleton<AppRouter>(router);
        l.registerSingleton<LoginPromptNavigator>(std::make_shared<RouterLoginPrompt>(*router));
    };
    // fails at once with the loader's message when the SDK library is missing
    const std::string startFailure = test_support::startUpFailure(setUpLocator(locator, options));
    ASSERT_EQ(startFailure, "");
    ASSERT_TRUE(isTokenMode(locator));

    bloc::ManualClock clock; // the inactivity time-out's; outlives the shell
    AppRoot root(locator, QString::fromStdString(options.assetRoot.string()), &clock);
    root.resize(420, 760);
    root.show();
    AppShell* shell = &root.shell();
    AppRouter& router = root.router();

    QStringList everShown; // every route that was on the stack at some time
    QObject::connect(&router.navigator(), &Navigator::changed, &root, [&] {
        for (const QString& name : router.navigator().routeNames())
            if (!everShown.contains(name))
                everShown.append(name);
    });
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    // a fresh device: the welcome page; its button opens the activation in the web view
    root.appInit().add(InitAppSdk{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentRouteName() == routes::name(routes::kWelcome); }, test_support::kWaitLimit));
    auto* welcome = qobject_cast<welcome::WelcomePage*>(router.navigator().currentPage());
    ASSERT_NE(welcome, nullptr);
    emit welcome->getStartedTapped();
    QPointer<webview_flow::WebviewFlowPage> activation = flowPage(router);
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(router.navigator().routeNames(), QStringList{routes::name(routes::kWebviewFlow)});
    ASSERT_TRUE(loaded(activation, QStringLiteral("/activate")));
    // the white cover of the dashboard's first load says the catalogue's loading text
    const auto holdsText = [](QWidget* page, const QString& text) {
        const auto labels = page->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
    };
    EXPECT_TRUE(holdsText(activation, QS::current().serverForm_loading()));
    const auto overlayGone = [&] {
        return QTest::qWaitFor([&] { return !std::holds_alternative<ShowLoadingIndicator>(root.loading().state()); }, test_support::kWaitLimit);
    };
    EXPECT_TRUE(overlayGone());

    // the sign-in activates and logs in: the dashboard opens, the time-out runs
    signIn(activation);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return activation->dashboardBloc().state().kind == webview_flow::DashboardStateKind::initialized; },
        test_support::kWaitLimit));
    EXPECT_TRUE(shell->timeOut().isActive());
    EXPECT_TRUE(overlayGone());

    // a box of the dashboard's script is titled in the interface language with the page's site,
    // never its address (which holds the sign-in's one-time password), and names the site in a
    // line of its own above the message; the box is a nested event loop, looked at from a timer
    QString alertTitle;
    QString siteLine;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        // the box is a window of its own, which holds the page's window without being modal
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<webview_flow::ScriptDialog*>(window);
            if (box == nullptr || !box->isVisible())
                continue;
            alertTitle = box->windowTitle();
            if (auto* site = box->findChild<QLabel*>(QStringLiteral("site")))
                siteLine = site->text();
            box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            break;
        }
    });
    boxes.start(20);
    activation->webPage().runJavaScript(QStringLiteral("setTimeout(function () { alert('hello'); }, 0);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alertTitle.isEmpty(); }, test_support::kWaitLimit));
    boxes.stop();
    const QString site = QStringLiteral("https://127.0.0.1:%1").arg(port);
    EXPECT_EQ(alertTitle, formatMessage(QS::current().webPageDialog_alertTitle(), site));
    EXPECT_EQ(siteLine, formatMessage(QS::current().webPageDialog_siteSays(), site));
    // the offscreen platform activates no window once the box has gone, as a desktop does
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    // the dashboard's change PIN: the stub's page, which answers in place; Escape, the back
    // control and Alt+Left each lead back to the dashboard, with the keyboard in the web page
    const auto openChangePin = [&] {
        activation->webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (!loaded(activation, QStringLiteral("/pin")) || !overlayGone())
            return false;
        activation->webPage().runJavaScript(QStringLiteral("document.getElementsByName('current')[0].focus();"));
        return QTest::qWaitFor([&] { return inThePage(activation)->hasFocus(); }, test_support::kWaitLimit);
    };
    ASSERT_TRUE(openChangePin());
    QTest::keyClick(inThePage(activation), Qt::Key_Escape);
    ASSERT_TRUE(loaded(activation, QStringLiteral("/index.html")));
    ASSERT_TRUE(overlayGone());

    ASSERT_TRUE(openChangePin());
    // a wrong current PIN, sent with Enter from the last field: the error is shown in place,
    // and the keyboard goes back to the first field to type the current PIN again
    const auto evaluate = [&](const QString& script) {
        auto result = std::make_shared<std::optional<QString>>();
        activation->webPage().runJavaScript(script, [result](const QVariant& value) { *result = value.toString(); });
        static_cast<void>(QTest::qWaitFor([&] { return result->has_value(); }, test_support::kWaitLimit)); // empty when it never came
        return result->value_or(QString());
    };
    activation->webPage().runJavaScript(QStringLiteral(
        "document.getElementsByName('current')[0].value = '9999';"
        "document.getElementsByName('new')[0].value = '2468';"
        "document.getElementsByName('confirm')[0].value = '2468';"
        "document.getElementsByName('confirm')[0].focus();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(QStringLiteral("document.activeElement.id")) == "confirm"; }, test_support::kWaitLimit));
    QTest::keyClick(inThePage(activation), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return evaluate(QStringLiteral("document.getElementById('answer').textContent"))
            .startsWith(QStringLiteral("The current PIN is not right."));
    }, test_support::kWaitLimit));
    EXPECT_EQ(evaluate(QStringLiteral("document.activeElement.id")).toStdString(), "current");
    // the page keeps its button off for a moment after an answer; the user types the PINs again
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(QStringLiteral("String(document.getElementById('change').disabled)")) == "false"; }, test_support::kWaitLimit));
    activation->webPage().runJavaScript(QStringLiteral(
        "document.getElementsByName('current')[0].value = '1357';"
        "document.getElementsByName('new')[0].value = '2468';"
        "document.getElementsByName('confirm')[0].value = '2468';"
        "document.getElementById('change').click();"));
    QString answer;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        activation->webPage().runJavaScript(QStringLiteral("document.getElementById('answer').textContent"),
                                            [&](const QVariant& text) { answer = text.toString(); });
        return answer == QStringLiteral("Your PIN has been changed.");
    }, test_support::kWaitLimit)) << answer.toStdString();
    EXPECT_EQ(activation->webPage().url().path(), QStringLiteral("/pin")); // the answer is shown on the page
    // the form has gone: the keyboard is on the page's way back, so Enter leads there
    EXPECT_EQ(evaluate(QStringLiteral("document.activeElement.id")).toStdString(), "back");
    QWidget* back = backControl(activation);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(loaded(activation, QStringLiteral("/index.html")));
    ASSERT_TRUE(overlayGone());
    // the dashboard needs no way back: the bar goes once the dashboard's load has ended (under the
    // cover of the load the page does not move)
    EXPECT_TRUE(QTest::qWaitFor([&] { return !back->isVisible(); }, test_support::kWaitLimit));

    ASSERT_TRUE(openChangePin());
    QTest::keyClick(inThePage(activation), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(loaded(activation, QStringLiteral("/index.html")));
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(router.navigator().routeNames(), QStringList{routes::name(routes::kWebviewFlow)});

    // the identity server stops while the change-PIN page is open: Escape leads back to the
    // dashboard kept below it, as it was, without asking the server
    ASSERT_TRUE(openChangePin());
    stub.stop();
    QTest::keyClick(inThePage(activation), Qt::Key_Escape);
    ASSERT_TRUE(loaded(activation, QStringLiteral("/index.html")));
    ASSERT_TRUE(overlayGone());
    const QS texts = QS::current();
    EXPECT_FALSE(shownText(activation, texts.webPageNotLoaded_title()));
    EXPECT_TRUE(activation->findChild<QWebEngineView*>()->isVisible());
    // change PIN while the server is down: the page's own message in the interface language, with
    // Retry, never the engine's error page; Escape leads to the dashboard below; once the server
    // is back, Retry (Enter, where the keyboard is) shows the change-PIN page
    const auto messageShown = [&] {
        return QTest::qWaitFor([&] {
            return shownText(activation, texts.webPageNotLoaded_title())
                   && shownText(activation, texts.webPageNotLoaded_unreachable())
                   && !activation->findChild<QWebEngineView*>()->isVisible();
        }, test_support::kWaitLimit);
    };
    activation->webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(messageShown());
    EXPECT_TRUE(overlayGone());
    QWidget* retry = QApplication::focusWidget();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->accessibleName(), texts.webPageNotLoaded_retry());
    ASSERT_EQ(stub.start(port), port);
    QTest::keyClick(retry, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activation->findChild<QWebEngineView*>()->isVisible(); }, test_support::kWaitLimit));
    ASSERT_TRUE(loaded(activation, QStringLiteral("/pin")));
    EXPECT_FALSE(shownText(activation, texts.webPageNotLoaded_title()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backControl(activation) != nullptr && backControl(activation)->isVisible(); },
                                test_support::kWaitLimit));
    QTest::keyClick(inThePage(activation), Qt::Key_Escape);
    ASSERT_TRUE(loaded(activation, QStringLiteral("/index.html")));
    ASSERT_TRUE(overlayGone());

    // the dashboard's logout restarts the SDK: the known user's sign-in page, alone
    activation->webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('logout');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activation.isNull() && flowPage(router) != nullptr; }, test_support::kWaitLimit));
    QPointer<webview_flow::WebviewFlowPage> login = flowPage(router);
    EXPECT_EQ(router.navigator().routeNames(), QStringList{routes::name(routes::kWebviewFlow)});
    ASSERT_TRUE(loaded(login, QStringLiteral("/login")));
    EXPECT_FALSE(shell->timeOut().isActive());

    // the known user signs in by the code of this sign-in alone, registered for that user;
    // 300 s without input sign out again
    signIn(login);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return login->dashboardBloc().state().kind == webview_flow::DashboardStateKind::initialized; }, test_support::kWaitLimit));
    // this device has no biometrics: the known user was never asked about them
    EXPECT_FALSE(everShown.contains(QStringLiteral("DoubleButtonPopup"))) << everShown.join(',').toStdString();
    ASSERT_TRUE(shell->timeOut().isActive());
    clock.advance(std::chrono::seconds(299));
    EXPECT_FALSE(login.isNull());
    clock.advance(std::chrono::seconds(1));
    // the sign-in page again, under the notice that says why; Enter closes the notice
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return login.isNull() && router.navigator().routeNames() ==
                                         QStringList{routes::name(routes::kWebviewFlow), QStringLiteral("SingleButtonPopup")};
        },
        test_support::kWaitLimit))
        << router.navigator().routeNames().join(',').toStdString();
    QTest::keyClick(router.navigator().topWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flowPage(router) != nullptr; }, test_support::kWaitLimit));
    ASSERT_TRUE(loaded(flowPage(router), QStringLiteral("/login")));
    EXPECT_EQ(unregistered, 0) << "the stand-in took every code the stub issued";
}

} // namespace
