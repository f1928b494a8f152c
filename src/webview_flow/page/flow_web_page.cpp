#include "webview_flow/page/flow_web_page.h"

#include <QDateTime>
#include <QDebug>
#include <QWebEngineCertificateError>

#include "web_address/web_address.h"
#include "webview_flow/core/redirect.h"

namespace webview_flow {

FlowWebPage::FlowWebPage(QWebEngineProfile* profile, QString redirectUri, CertificatePolicy certificates,
                         QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_redirectUri(std::move(redirectUri))
    , m_certificates(std::move(certificates))
{
    connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
        const auto kind = error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid
                              ? CertificateErrorKind::unknownAuthority
                              : CertificateErrorKind::other;
        if (error.isOverridable()
            && m_certificates.accepts(kind, error.certificateChain(), error.url().host(QUrl::FullyEncoded),
                                      QDateTime::currentSecsSinceEpoch())) {
            error.acceptCertificate();
            return;
        }
        const std::string failed = error.url().toString().toStdString();
        qDebug().noquote() << "onLoadError " << QString::fromStdString(web_address::addressForLog(failed))
                           << error.description();
        error.rejectCertificate();
    });
}

bool FlowWebPage::allowNavigation(const QUrl& url, bool isMainFrame)
{
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (isRedirectAddress(address, m_redirectUri.toStdString())) {
        if (isMainFrame) {
            qDebug().noquote() << "onIamRedirectUrl " << QString::fromStdString(web_address::addressForLog(address));
            emit iamRedirect(url);
        }
        return false; // the redirect address is ours to read, not a page to show
    }
    return true;
}

bool FlowWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    return allowNavigation(url, isMainFrame);
}

} // namespace webview_flow
