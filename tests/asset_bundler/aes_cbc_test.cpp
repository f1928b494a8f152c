#include "asset_bundler/aes_cbc.h"
#include "asset_bundler/archive_errors.h"
#include "support/asset_archive_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using asset_bundler::aesDecrypt;
using asset_bundler::aesEncrypt;
using asset_bundler::ArchiveException;
using test_support::bytesOf;
using test_support::testKey;
using testing::HasSubstr;

namespace {

std::string reasonOfDecrypting(const std::vector<std::uint8_t>& ciphertext, const asset_bundler::ArchiveKey& key)
{
    try {
        (void)aesDecrypt(ciphertext, key);
    } catch (const ArchiveException& error) {
        return error.reason();
    }
    return "decrypted";
}

// One raw AES-128-CBC block without padding, so the test chooses the padding bytes.
std::vector<std::uint8_t> encryptWithoutPadding(const std::vector<std::uint8_t>& block,
                                                const asset_bundler::ArchiveKey& key)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.key.data(), key.iv.data());
    EVP_CIPHER_CTX_set_padding(context, 0);
    std::vector<std::uint8_t> out(block.size() + 16);
    int written = 0;
    int last = 0;
    EVP_EncryptUpdate(context, out.data(), &written, block.data(), static_cast<int>(block.size()));
    EVP_EncryptFinal_ex(context, out.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

} // namespace

TEST(AesCbcTest, RoundTripPadsToTheNextBlock)
{
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        const std::vector<std::uint8_t> plaintext(length, 0x5A);
        const auto ciphertext = aesEncrypt(plaintext, testKey());
        EXPECT_EQ(ciphertext.size(), (length / 16 + 1) * 16) << length; // PKCS#7: 1 to 16 bytes
        EXPECT_EQ(aesDecrypt(ciphertext, testKey()), plaintext) << length;
    }
}

TEST(AesCbcTest, MatchesTheKnownAnswerOfOpenSslEnc)
{
    // printf 'Corvane archive' | openssl enc -aes-128-cbc -K 000102030405060708090a0b0c0d0e0f
    //     -iv 0f0e0d0c0b0a09080706050403020100 | xxd -p  ->  9d6eb5c0025b4015e62578f7757dfd96
    asset_bundler::ArchiveKey key;
    for (std::uint8_t i = 0; i < 16; ++i) {
        key.key[i] = i;
        key.iv[i] = static_cast<std::uint8_t>(15 - i);
    }
    const std::vector<std::uint8_t> expected{0x9d, 0x6e, 0xb5, 0xc0, 0x02, 0x5b, 0x40, 0x15,
                                             0xe6, 0x25, 0x78, 0xf7, 0x75, 0x7d, 0xfd, 0x96};
    EXPECT_EQ(aesEncrypt(bytesOf("Corvane archive"), key), expected); // 15 bytes and one of padding
    EXPECT_EQ(aesDecrypt(expected, key), bytesOf("Corvane archive"));
}

TEST(AesCbcTest, DamagedCiphertextFailsWithItsReason)
{
    const auto good = aesEncrypt(bytesOf("some archive bytes"), testKey());
    std::vector<std::uint8_t> badPadding = bytesOf("fifteen bytes..");
    badPadding.push_back(0x00); // a padding byte of 0 is never valid

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> ciphertext;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"empty", {}, "it is empty"},
        {"one byte short", {good.begin(), good.end() - 1}, "its length 31 is not a multiple of 16"},
        {"one byte more", [&] { auto b = good; b.push_back(0); return b; }(), "its length 33 is not a multiple of 16"},
        {"bad padding", encryptWithoutPadding(badPadding, testKey()), "invalid padding"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(reasonOfDecrypting(c.ciphertext, testKey()), HasSubstr(c.reason)) << c.what;
}

TEST(AesCbcTest, WrongKeyOrIvDoesNotDecrypt)
{
    const auto plaintext = bytesOf("a plaintext that spans more than one block of sixteen bytes");
    const auto ciphertext = aesEncrypt(plaintext, testKey());

    auto otherKey = testKey();
    otherKey.key[0] ^= 1;
    auto otherIv = testKey();
    otherIv.iv[0] ^= 1;

    // A wrong key nearly always breaks the padding (and when it does not, the ZIP reader
    // refuses the garbage next); with these fixed bytes it does.
    EXPECT_THAT(reasonOfDecrypting(ciphertext, otherKey), HasSubstr("invalid padding"));
    // A wrong IV garbles only the first block.
    EXPECT_NE(aesDecrypt(ciphertext, otherIv), plaintext);
}
