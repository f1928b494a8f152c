#include "webview_flow/page/certificate_policy.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

namespace webview_flow {
namespace {

struct X509Free
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreFree
{
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree
{
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct StackFree
{
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); } // the certificates are owned elsewhere
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr fromDer(const QByteArray& der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &bytes, der.size()));
}

bool validAt(X509* certificate, std::int64_t now)
{
    auto at = static_cast<time_t>(now);
    return X509_cmp_time(X509_get0_notBefore(certificate), &at) < 0
        && X509_cmp_time(X509_get0_notAfter(certificate), &at) > 0;
}

// The leaf verified by signature up to a configured certificate, for the host, at `now`.
bool verifiesToConfigured(const std::vector<X509Ptr>& chain, const QList<QByteArray>& trusted, const QString& host,
                          std::int64_t now)
{
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<STACK_OF(X509), StackFree> intermediates(sk_X509_new_null());
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!store || !intermediates || !context)
        return false;
    for (const auto& der : trusted) {
        const X509Ptr anchor = fromDer(der);
        if (!anchor || X509_STORE_add_cert(store.get(), anchor.get()) != 1) // takes its own reference
            return false;
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (!sk_X509_push(intermediates.get(), chain[i].get()))
            return false;
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), chain.front().get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_time(parameters, static_cast<time_t>(now));
    // a configured intermediate is an anchor of its own: no need to configure its root too
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_PARTIAL_CHAIN);
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    QString name = host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    const QByteArray ascii = name.toLatin1();
    if (ascii.isEmpty())
        return false;
    // an address literal must be among the IP addresses the certificate names, a name among its
    // DNS names; like browsers, never the subject's common name, which no one checks for a name
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, ascii.constData()) != 1) {
        X509_VERIFY_PARAM_set_hostflags(parameters,
                                        X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
        if (X509_VERIFY_PARAM_set1_host(parameters, ascii.constData(), static_cast<std::size_t>(ascii.size())) != 1)
            return false;
    }
    return X509_verify_cert(context.get()) == 1;
}

} // namespace

CertificatePolicy::CertificatePolicy(const QString& pem)
{
    for (const auto& certificate : QSslCertificate::fromData(pem.toLatin1(), QSsl::Pem)) {
        if (!certificate.isNull() && fromDer(certificate.toDer()))
            m_trusted.append(certificate.toDer());
    }
}

bool CertificatePolicy::accepts(CertificateErrorKind kind, const QList<QSslCertificate>& presentedChain,
                                const QString& host, std::int64_t now) const
{
    if (kind != CertificateErrorKind::unknownAuthority || m_trusted.isEmpty() || presentedChain.isEmpty())
        return false;
    std::vector<X509Ptr> chain;
    for (const auto& presented : presentedChain) {
        auto certificate = fromDer(presented.toDer());
        if (!certificate)
            return false;
        chain.push_back(std::move(certificate));
    }
    // pinned: the server's own certificate is a configured one (and not out of date)
    if (m_trusted.contains(presentedChain.front().toDer()))
        return validAt(chain.front().get(), now);
    return verifiesToConfigured(chain, m_trusted, host, now);
}

} // namespace webview_flow
