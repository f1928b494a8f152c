#pragma once

#include <QWebEnginePage>

#include "web_address/web_address.h"
#include "webview_flow/page/certificate_policy.h"

namespace webview_flow {

// The web view's page: stops at the identity server's redirect address (reporting it instead of
// loading it) and overrides a certificate error only for the configured certificates. The
// redirect is reported only when a site of `senders` asked for it, since it ends the sign-in
// with the token and code it carries.
class FlowWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    FlowWebPage(QWebEngineProfile* profile, QString redirectUri, CertificatePolicy certificates,
                web_address::OriginPolicy senders, QObject* parent = nullptr);

    // The decision of acceptNavigationRequest, callable from tests. `sender` is the address that
    // asked for the navigation: the server that answered with a redirect, else the page on screen.
    bool allowNavigation(const QUrl& url, bool isMainFrame, const QUrl& sender);

signals:
    void iamRedirect(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QString m_redirectUri;
    CertificatePolicy m_certificates;
    web_address::OriginPolicy m_senders;
    QUrl m_lastMainFrameRequest; // the address a server's redirect in the main frame answers for
};

} // namespace webview_flow
