#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace webview_flow {

// The identity server's certificates that the web view trusts beyond the system's store: a
// certificate error is overridden only when the chain the server presented holds one of them.
class CertificatePolicy
{
public:
    // The PEM text may hold several certificates; unreadable parts are ignored.
    explicit CertificatePolicy(const QString& pem);

    [[nodiscard]] bool accepts(const QList<QSslCertificate>& presentedChain) const;
    [[nodiscard]] bool isEmpty() const { return m_trusted.isEmpty(); }

private:
    QList<QSslCertificate> m_trusted;
};

} // namespace webview_flow
