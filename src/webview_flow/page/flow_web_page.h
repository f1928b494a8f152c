#pragma once

#include <QWebEnginePage>

#include "webview_flow/page/certificate_policy.h"

namespace webview_flow {

// The web view's page: stops at the identity server's redirect address (reporting it instead of
// loading it) and overrides a certificate error only for the configured certificates.
class FlowWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    FlowWebPage(QWebEngineProfile* profile, QString redirectUri, CertificatePolicy certificates,
                QObject* parent = nullptr);

    // The decision of acceptNavigationRequest, callable from tests.
    bool allowNavigation(const QUrl& url, bool isMainFrame);

signals:
    void iamRedirect(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QString m_redirectUri;
    CertificatePolicy m_certificates;
};

} // namespace webview_flow
