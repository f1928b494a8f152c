#pragma once

// Certificates made by the tests themselves with OpenSSL: a configured authority, a forged
// one with the same name, and server certificates for chosen addresses and validity.

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace webview_flow::test {

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// A key and its certificate.
struct Identity
{
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, CertificateFree> certificate;

    [[nodiscard]] QByteArray pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray text(data, static_cast<int>(size));
        BIO_free(bio);
        return text;
    }
    [[nodiscard]] QSslCertificate qt() const { return QSslCertificate(pem(), QSsl::Pem); }
};

inline void addExtension(X509* certificate, X509* issuer, int id, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// `issuer` null: self-signed. `altNames` e.g. "IP:127.0.0.1" or "DNS:id.example" (empty: none).
// Valid from `fromSeconds` to `untilSeconds` around the current time.
inline Identity makeIdentity(const std::string& commonName, const Identity* issuer, bool authority,
                             const std::string& altNames, long fromSeconds = -3600, long untilSeconds = 86400)
{
    static long serial = 1;
    Identity made;
    made.key.reset(EVP_EC_gen("P-256"));
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate), untilSeconds);
    X509_set_pubkey(certificate, made.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509* signer = issuer ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    addExtension(certificate, signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    if (authority)
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (!altNames.empty())
        addExtension(certificate, signer, NID_subject_alt_name, altNames.c_str());
    X509_sign(certificate, issuer ? issuer->key.get() : made.key.get(), EVP_sha256());
    return made;
}

} // namespace webview_flow::test
