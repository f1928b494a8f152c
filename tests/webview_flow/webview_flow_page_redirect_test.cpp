// The redirect address that ends the sign-in: who may ask for it (the configured site's page or
// server, never another site's), in whatever spelling the engine writes it, and the sign-in it starts.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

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
        // code points the engine's mapping drops: the name as the engine reads it
        "http://xn--bcher-kva\u00ad.bank.example:{port}/OpenIdRedirectUri",
        "http://xn--bcher\ufe0f-kva.bank.example:{port}/OpenIdRedirectUri",
        "http://b\u00fc\u200bcher.bank.example:{port}/OpenIdRedirectUri",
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
    // an "xn--" label that itself holds a character beyond ASCII, in any spelling: the engine
    // refuses to open it, so it is refused as configured
    for (const char* spelling : {"http://xn--a\u00fc.test:8080/OpenIdRedirectUri",
                                 "http://xn--b\u00fccher.de:8080/OpenIdRedirectUri",
                                 "http://\uff58\uff4e\uff0d\uff0d\u00fc.test:8080/OpenIdRedirectUri",
                                 "http://%78n--\u00fc.test:8080/OpenIdRedirectUri",
                                 "http://XN--\u00fc.bank.example:8080/OpenIdRedirectUri",
                                 // an "xn--" label once the engine's mapping dropped what it ignores
                                 "http://x\u00adn--\u00fc.test:8080/OpenIdRedirectUri",
                                 "http://xn\u200b--\u00fc.test:8080/OpenIdRedirectUri",
                                 "http://xn-\ufe00-\u00fc.test:8080/OpenIdRedirectUri",
                                 "http://x\U000E0100n--\u00fc.test:8080/OpenIdRedirectUri"}) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(asciiHostAddress(spelling));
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
        // (the engine names the refused redirect's address a moment longer on a busy machine)
        EXPECT_TRUE(loaded(page, "/login")) << page.webPage().url().toString().toStdString();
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

// A form whose sending ended with no page (no content, a file to download, a GET form's file):
// the user's next form goes out, as any browser sends it.
TEST(FlowWebPage, AFormSentAfterAFormAnsweredWithNoPageGoesOut)
{
    const struct
    {
        const char* name;
        const char* first;
    } cases[] = {
        {"a POST answered with no content",
         "var f = document.createElement('form'); f.method = 'post'; f.action = '/nocontent';"
         " document.body.appendChild(f); f.submit();"},
        {"a GET form answered with no content",
         "var f = document.createElement('form'); f.method = 'get'; f.action = '/nocontent';"
         " document.body.appendChild(f); f.submit();"},
        {"a GET form answered with a file to download",
         "var f = document.createElement('form'); f.method = 'get'; f.action = '/download';"
         " document.body.appendChild(f); f.submit();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NamedRig rig;
        ASSERT_TRUE(rig.load(QString::fromStdString(rig.sites.trustedNamed("/login"))));
        QSignalSpy loading(&rig.page, &QWebEnginePage::loadingChanged);
        rig.page.runJavaScript(QString::fromLatin1(c.first));
        (void)QTest::qWaitFor([&] { return loading.size() >= 2; }, 3000);
        QTest::qWait(1000);
        SCOPED_TRACE("load signals: " + std::to_string(loading.size()));
        ASSERT_EQ(rig.page.url().path(), "/login");
        // the user's next form: to the help page
        rig.page.runJavaScript(QStringLiteral(
            "var g = document.createElement('form'); g.method = 'get'; g.action = '/help';"
            " document.body.appendChild(g); g.submit();"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.page.url().path() == "/help" && !rig.page.isLoading(); },
                                    kWaitLimit));
    }
}

// A form's answer that sends a form of its own while it is parsed (an identity server's or a
// payment gateway's page that posts its result on, as its script does at once): that second form
// is the answer's own, not the user's second press, and goes out; the page leads on.
TEST(FlowWebPage, AFormsAnswerThatSendsItsOwnFormLeadsOn)
{
    NamedRig rig;
    const int posts = rig.sites.posts;
    ASSERT_TRUE(rig.load(withParameter(rig.sites.trustedNamed("/formpost"), "to", "/prg?next=/help")));
    rig.page.runJavaScript(QStringLiteral("document.forms[0].submit();"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.page.url().path() == "/help" && !rig.page.isLoading(); },
                                kWaitLimit))
        << rig.page.url().toString().toStdString() << " " << rig.page.title().toStdString();
    EXPECT_EQ(rig.sites.posts, posts + 1); // the answer's form reached "/prg"
}

} // namespace
} // namespace webview_flow::test
