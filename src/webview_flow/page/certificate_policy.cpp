#include "webview_flow/page/certificate_policy.h"

namespace webview_flow {

CertificatePolicy::CertificatePolicy(const QString& pem)
{
    for (const auto& certificate : QSslCertificate::fromData(pem.toLatin1(), QSsl::Pem)) {
        if (!certificate.isNull())
            m_trusted.append(certificate);
    }
}

bool CertificatePolicy::accepts(const QList<QSslCertificate>& presentedChain) const
{
    for (const auto& presented : presentedChain) {
        if (!presented.isNull() && m_trusted.contains(presented))
            return true;
    }
    return false;
}

} // namespace webview_flow
