#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <cstdint>

namespace webview_flow {

// The kind of certificate error the browser reported. Only an unknown issuer may be
// overridden; an expired, revoked or wrong-host certificate never is.
enum class CertificateErrorKind { unknownAuthority, other };

// The identity server's certificates that the web view trusts beyond the system's store. A
// certificate error is overridden only when the browser's complaint is an unknown issuer and
// the server's own certificate (the first of the presented chain) either
// - is one of the configured certificates (pinned), or
// - verifies by signature up to a configured certificate (the rest of the presented chain
//   serves as intermediates only), is valid at `now` and names the request's host among its
//   subject alternative names (a host only in the subject's common name is not named).
// A configured certificate further up the presented chain proves nothing by itself: anyone
// can send it along.
class CertificatePolicy
{
public:
    // The PEM text may hold several certificates; unreadable parts are ignored.
    explicit CertificatePolicy(const QString& pem);

    // `host` is the request's host (a name or an IP address literal, IPv6 with or without
    // brackets); `now` the wall clock in seconds since 1970.
    [[nodiscard]] bool accepts(CertificateErrorKind kind, const QList<QSslCertificate>& presentedChain,
                               const QString& host, std::int64_t now) const;
    [[nodiscard]] bool isEmpty() const { return m_trusted.isEmpty(); }

private:
    QList<QByteArray> m_trusted; // DER
};

} // namespace webview_flow
