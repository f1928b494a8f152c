/*
 * Computes SHA-256 digests through OpenSSL and compares them. Sha256 takes bytes in pieces and
 * yields the digest once at the end; getFileSha256 feeds it a file chunk by chunk. OpenSSL
 * failures become exceptions, so a returned digest is a complete one.
 */
#include "app_update/installer/file_digest.h"

#include "common/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fstream>

namespace app_update {

void Sha256::Free::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1)
        throw common::Exception("SHA-256 is not available");
}

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    // An empty span may carry a null pointer and changes nothing in the digest, so it is skipped.
    if (!bytes.empty() && EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) != 1)
        throw common::Exception("SHA-256 update failed");
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest{};
    unsigned int length = 0;
    // This ends the context and nothing starts it again: use a new Sha256 object for the next
    // digest.
    if (EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 || length != digest.size())
        throw common::Exception("SHA-256 failed");
    return digest;
}

Sha256Digest getFileSha256(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw common::Exception("cannot read " + file.filename().string());
    Sha256 sha;
    std::vector<std::uint8_t> chunk(64 * 1024);
    // The last read usually comes up short and sets the stream's fail state, yet gcount still
    // tells how much arrived. A file of 150000 bytes gives 65536, 65536 and 18928.
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        const auto read = in.gcount();
        if (read > 0)
            sha.update(std::span(chunk.data(), static_cast<std::size_t>(read)));
    }
    if (in.bad())
        throw common::Exception("cannot read " + file.filename().string());
    return sha.finish();
}

bool digestMatches(std::span<const std::uint8_t> announced, const Sha256Digest& computed)
{
    // The length goes first because CRYPTO_memcmp reads computed.size() bytes from both sides.
    return announced.size() == computed.size()
           && CRYPTO_memcmp(announced.data(), computed.data(), computed.size()) == 0;
}

} // namespace app_update
