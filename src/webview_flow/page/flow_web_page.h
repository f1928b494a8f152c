#pragma once

#include <QWebEnginePage>

#include "web_address/web_address.h"
#include "webview_flow/page/certificate_policy.h"

namespace webview_flow {

// The web view's page: stops at the identity server's redirect address (reporting it instead of
// loading it) and overrides a certificate error only for the configured certificates. The
// redirect is reported only when a site of `senders` asked for it, since it ends the sign-in
// with the token and code it carries.
// It never sends a form again: a reload (its own action, as the web view's menu triggers it) of
// the answer to a form, or of a form's failed sending, loads the page that held the form
// afresh, so the user sends it again or not; a PIN is never posted twice on its own.
class FlowWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    FlowWebPage(QWebEngineProfile* profile, QString redirectUri, CertificatePolicy certificates,
                web_address::OriginPolicy senders, QObject* parent = nullptr);

    // The decision of acceptNavigationRequest, callable from tests. `sender` is the address that
    // asked for the navigation: the server that answered with a redirect, else the page on screen.
    bool allowNavigation(const QUrl& url, bool isMainFrame, const QUrl& sender);

    // The page that held the form whose sending led to the page on screen (or to the load that
    // failed in its place); empty when that page is no answer to a form. A load still on its way
    // changes nothing here until it ends: till then the page on screen is the one to reload.
    [[nodiscard]] QUrl formPage() const { return m_shown.formPage; }
    // Loads the page on screen again with a GET: the page that held the form in place of a
    // form's answer, else the same address (afresh where the history led to it).
    void reloadAfresh();

    void triggerAction(WebAction action, bool checked = false) override;

signals:
    void iamRedirect(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;

private:
    QString m_redirectUri;
    CertificatePolicy m_certificates;
    web_address::OriginPolicy m_senders;
    QUrl m_lastMainFrameRequest; // the address a server's redirect in the main frame answers for
    // How a page was reached: after a form's sending (the page that held it), or through the history.
    struct Arrival
    {
        QUrl formPage;
        bool fromHistory = false;
    };
    Arrival m_shown;  // the page on screen, or the load that failed in its place
    Arrival m_coming; // the main-frame navigation under way, the page on screen once it ends
};

} // namespace webview_flow
