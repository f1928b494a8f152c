/*
 * Encrypts and decrypts a whole archive in memory through OpenSSL's EVP interface. aesDecrypt
 * checks the length first, while aesEncrypt takes input of any length; both then set up a new
 * context with the key and IV and hand it to runCipher, which feeds the data through and returns
 * the result. Failures come out as ArchiveException, except a failed allocation, which gives
 * std::bad_alloc.
 */
#include "asset_bundler/aes_cbc.h"

#include "asset_bundler/archive_errors.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace asset_bundler {
namespace {

constexpr std::size_t kBlockSize = 16;

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

CipherContext newContext()
{
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        throw std::bad_alloc();
    return context;
}

// EVP lengths are ints: the archive is decrypted in chunks of at most this size.
constexpr std::size_t kChunk = std::size_t{1} << 30;

std::vector<std::uint8_t> runCipher(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> input,
                                    bool decrypting)
{
    // One block of room on top covers the padding: 32 bytes of plaintext become 48.
    std::vector<std::uint8_t> output(input.size() + kBlockSize);
    std::size_t written = 0;
    // Empty input skips the loop, and the final call alone then writes a full padding block when
    // encrypting.
    for (std::size_t offset = 0; offset < input.size(); offset += kChunk) {
        const std::size_t length = std::min(kChunk, input.size() - offset);
        int produced = 0;
        if (EVP_CipherUpdate(context, output.data() + written, &produced, input.data() + offset,
                             static_cast<int>(length))
            != 1)
            throw ArchiveException::opening(decrypting ? "decryption failed" : "encryption failed");
        // `written` follows what EVP produced, not what it was fed: decryption holds back the last
        // block until its padding is checked.
        written += static_cast<std::size_t>(produced);
    }
    int produced = 0;
    if (EVP_CipherFinal_ex(context, output.data() + written, &produced) != 1) {
        if (decrypting)
            throw ArchiveException::opening("invalid padding after decryption (wrong key or IV, or damaged data)");
        throw ArchiveException::opening("encryption failed");
    }
    written += static_cast<std::size_t>(produced);
    output.resize(written);
    return output;
}

} // namespace

std::vector<std::uint8_t> aesDecrypt(std::span<const std::uint8_t> ciphertext, const ArchiveKey& key)
{
    // Tested on its own because 0 is a multiple of 16 and would pass the next check.
    if (ciphertext.empty())
        throw ArchiveException::opening("it is empty");
    if (ciphertext.size() % kBlockSize != 0)
        throw ArchiveException::opening("its length " + std::to_string(ciphertext.size())
                                        + " is not a multiple of 16");
    const CipherContext context = newContext();
    // EVP reads 16 bytes from each of the two pointers, so key and IV must hold that many.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.key.data(), key.iv.data()) != 1)
        throw ArchiveException::opening("AES-128-CBC is not available");
    return runCipher(context.get(), ciphertext, true);
}

std::vector<std::uint8_t> aesEncrypt(std::span<const std::uint8_t> plaintext, const ArchiveKey& key)
{
    const CipherContext context = newContext();
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.key.data(), key.iv.data()) != 1)
        throw ArchiveException::opening("AES-128-CBC is not available");
    return runCipher(context.get(), plaintext, false);
}

} // namespace asset_bundler
