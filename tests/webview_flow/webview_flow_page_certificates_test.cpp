// The flow's web page in a real web engine: the certificates it trusts, our message for one it
// refuses, and the engine's environment.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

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

} // namespace
} // namespace webview_flow::test
